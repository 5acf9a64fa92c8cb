#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, a warning
# counting as an error, and runs every test. Installs missing Debian packages first.
# Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLIVEX_TEST_BUILD_DIR:-$root/build/test}"
jobs="${ORLIVEX_JOBS:-$(nproc)}"

bash "$root/scripts/deps.sh"
bash "$root/scripts/check-layers.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DORLIVEX_SANITIZE=ON -DORLIVEX_TESTS=ON -DORLIVEX_WERROR=ON
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# OpenGL tests need an X display; every test runs under one virtual server.
xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" \
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300
