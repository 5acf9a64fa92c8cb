#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test; then builds the libraries that run threads of their own (not the Qt program) with
# ThreadSanitizer and runs their tests. Installs missing Debian packages first. Exits
# non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLIVEX_TEST_BUILD_DIR:-$root/build/test}"
tsanBuild="${ORLIVEX_TSAN_BUILD_DIR:-$root/build/tsan}"
jobs="${ORLIVEX_JOBS:-$(nproc)}"

bash "$root/scripts/deps.sh"
bash "$root/scripts/check-layers.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DORLIVEX_SANITIZE=ON -DORLIVEX_TESTS=ON
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# OpenGL tests need an X display; every test runs under one virtual server.
xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" \
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300

# ThreadSanitizer: any report fails its test (exit code 66). The suppression file names
# outside libraries only.
cmake -S "$root" -B "$tsanBuild" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DORLIVEX_TSAN=ON -DORLIVEX_TESTS=ON
cmake --build "$tsanBuild" --parallel "$jobs"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tests/support/tsan.supp:second_deadlock_stack=1}"
ctest --test-dir "$tsanBuild" --output-on-failure --parallel "$jobs"
