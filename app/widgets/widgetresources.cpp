/*
 * Registers the artwork under a once-guard; concurrent first callers wait until it finishes.
 */
#include "widgetresources.h"

#include <QtGlobal>

#include <mutex>

// Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void registerArtwork() {
  Q_INIT_RESOURCE(orlivex_widgets);
}

namespace orlivex {

void initWidgetResources() {
  static std::once_flag once;
  std::call_once(once, registerArtwork);
}

}  // namespace orlivex
