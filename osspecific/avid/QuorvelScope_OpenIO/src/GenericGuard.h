// Nothing the plug-in does may throw into its host: every entry point and host operation
// runs its body through ACFGuard.
#pragma once

#include "acf.h"

// The body's result; a thrown result code is returned as it stands, anything else thrown
// becomes ACF_E_UNEXPECTED.
template <class Body>
acfRESULT ACFGuard(Body&& body) noexcept {
  try {
    return body();
  } catch (acfRESULT code) {
    return code;
  } catch (...) {
    return ACF_E_UNEXPECTED;
  }
}
