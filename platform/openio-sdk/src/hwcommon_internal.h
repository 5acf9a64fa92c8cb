// Shared inside the framework library only.
#pragma once

#include "hwcommon_testing.h"

namespace HWcommon {
namespace detail {

// The failure a test forced on this creation of the kind, if any (0 when none).
acfRESULT TakeForcedFailure(HWcommon_testing::ObjectKind kind);

}  // namespace detail
}  // namespace HWcommon
