#include "pendingparts.h"

#include "mainwindow.h"

namespace orlivex {

}  // namespace orlivex
