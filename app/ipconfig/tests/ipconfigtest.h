// Helpers of the IP video dialog tests.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qtestapp.h"

namespace ipconfigtest {

using orlivex::test::ensureQtApp;
// Runs posted and queued events (a queued slot after a key).
void settle();
// Runs events until done() holds or about five seconds have passed.
bool waitFor(const std::function<bool()>& done);
// Shows a top-level widget and makes it the active window, so focus moves as typed.
bool showActive(QWidget* window);

// A named child that must exist.
template <class T>
T* child(const QWidget* parent, const char* name) {
  T* found = parent->findChild<T*>(QString::fromLatin1(name));
  if (!found) throw std::runtime_error(std::string("no child ") + name);
  return found;
}

// The network clock layer's log of starts and ends.
std::vector<std::string> ptpLog();

}  // namespace ipconfigtest
