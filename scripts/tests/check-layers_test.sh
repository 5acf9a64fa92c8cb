#!/usr/bin/env bash
# check-layers.sh on small trees of its own: a tree whose rooms point down passes, and
# each planted include or link that runs up or sideways fails, named in the output.
set -uo pipefail

check="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/check-layers.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# put TREE PATH LINE...: writes the lines into TREE/PATH.
put() {
  local tree="$1" path="$2"
  shift 2
  mkdir -p "$(dirname "$tree/$path")"
  printf '%s\n' "$@" >"$tree/$path"
}

# A tree with one file in every room, each using only rooms below it.
base() {
  local t="$1"
  put "$t" platform/hwboard/include/hwboard.h '#pragma once'
  put "$t" platform/hwboard/src/hwboard.cpp '#include "hwboard.h"' '#include <vector>'
  put "$t" app/widgets/hwcmd.h '#pragma once' '#include "hwboard.h"'
  put "$t" app/widgets/CMakeLists.txt 'add_library(orlivex_hwcmd STATIC hwcmd.cpp)' \
    'target_link_libraries(orlivex_hwcmd PUBLIC hwboard)'
  put "$t" tests/support/qtestapp.h '#include "hwcmd.h"'
  put "$t" scope/scopeview.h '#include "hwcmd.h"'
  put "$t" scope/tests/scopeview_test.cpp '#include "scopeview.h"' '#include "qtestapp.h"'
  put "$t" scope/CMakeLists.txt 'add_library(orlivex_scope STATIC scopeview.cpp)' \
    'target_link_libraries(orlivex_scope' '  PUBLIC orlivex_hwcmd)'
  put "$t" app/setup/setupwindow.h '#include "scopeview.h"'
  put "$t" app/setup/CMakeLists.txt 'add_library(orlivex_setup STATIC setupwindow.cpp)' \
    'target_link_libraries(orlivex_setup PUBLIC orlivex_scope orlivex_hwcmd)'
  put "$t" app/controls/controlgroup.h '#include "hwcmd.h"'
  put "$t" app/ipconfig/ipvideoconfig.h '#include "hwcmd.h"'
  put "$t" httpd/include/qelhttpd_hooks.h '#include "hwboard.h"'
  put "$t" app/surfaces/keymap.h '#include "controlgroup.h"' '#include "qelhttpd_hooks.h"'
  put "$t" app/shell/mainwindow.h '#include "keymap.h"' '#include "setupwindow.h"' '#include "ipvideoconfig.h"'
  put "$t" app/shell/CMakeLists.txt 'add_library(orlivex_shell STATIC mainwindow.cpp)' \
    'target_link_libraries(orlivex_shell PUBLIC orlivex_setup)' \
    'target_include_directories(orlivex_shell PRIVATE ${PROJECT_SOURCE_DIR}/httpd/include)'
  put "$t" channel/base/src/channel.cpp '#include "hwboard.h"'
  put "$t" preview/src/preview.cpp '#include "qelhttpd_hooks.h"'
}

failures=0
n=0

# expect NAME STATUS TEXT [PATH LINE... [:: PATH LINE...]]: a base tree with the files
# planted; check-layers must end with STATUS (0 or 1), its output holding TEXT.
expect() {
  local name="$1" status="$2" text="$3"
  shift 3
  n=$((n + 1))
  local t="$work/$n"
  base "$t"
  local file=()
  for arg in "$@" ::; do
    if [ "$arg" = "::" ]; then
      [ ${#file[@]} -gt 0 ] && put "$t" "${file[@]}"
      file=()
    else
      file+=("$arg")
    fi
  done
  local out rc
  out="$(bash "$check" "$t" 2>&1)"
  rc=$?
  if [ "$rc" -ne "$status" ] || [[ "$out" != *"$text"* ]] || { [ "$status" -eq 0 ] && [ -n "$out" ]; }; then
    echo "FAIL: $name: exit $rc (want $status), output:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

expect "rooms that point down pass" 0 ""
expect "the toolkit including the shell" 1 \
  'app/widgets/displaymodes.cpp:2 includes "mainwindow.h" (app/shell), a room above app/widgets' \
  app/widgets/displaymodes.cpp '#include <QString>' '#include "mainwindow.h"'
expect "a relative include reaching up" 1 \
  'app/widgets/drawhelpers.cpp:1 includes "../shell/mainwindow.h" (app/shell)' \
  app/widgets/drawhelpers.cpp '#include "../shell/mainwindow.h"'
expect "a scope test including a window" 1 \
  'scope/tests/glvideo_test.cpp:1 includes "setupwindow.h" (app/setup), a room above scope' \
  scope/tests/glvideo_test.cpp '#include "setupwindow.h"'
expect "one window including another" 1 \
  'app/controls/scopeconfig.h:1 includes "setupwindow.h" (app/setup), a room beside app/controls' \
  app/controls/scopeconfig.h '#include "setupwindow.h"'
expect "a window including the surfaces" 1 \
  'app/ipconfig/lineaddress.cpp:1 includes "keymap.h" (app/surfaces)' \
  app/ipconfig/lineaddress.cpp '#include "keymap.h"'
expect "the test helpers including scope" 1 \
  'tests/support/ownerdoubles.h:1 includes "scopeview.h" (scope)' \
  tests/support/ownerdoubles.h '#include "scopeview.h"'
expect "a library including the program" 1 \
  'httpd/src/qelhttpd.cpp:1 includes "hwcmd.h" (app/widgets), the program' \
  httpd/src/qelhttpd.cpp '#include "hwcmd.h"'
expect "a channel including scope" 1 \
  'channel/internal/src/channel.cpp:1 includes "scopeview.h" (scope)' \
  channel/internal/src/channel.cpp '#include "scopeview.h"'
expect "a platform layer including a library" 1 \
  'platform/hwboard/src/hooks.cpp:1 includes "qelhttpd_hooks.h" (httpd), a folder above platform/' \
  platform/hwboard/src/hooks.cpp '#include "qelhttpd_hooks.h"'
expect "a window linking another and the shell" 1 \
  'app/controls/CMakeLists.txt:2 links orlivex_setup (app/setup), a room beside app/controls
layers: app/controls/CMakeLists.txt:2 links orlivex_shell (app/shell), a room above app/controls' \
  app/controls/CMakeLists.txt 'add_library(orlivex_controls STATIC a.cpp)' 'target_link_libraries(orlivex_controls PUBLIC orlivex_setup orlivex_shell)'
expect "a test of scope linking the shell" 1 \
  'scope/CMakeLists.txt:4 links orlivex_shell (app/shell), a room above scope' \
  scope/CMakeLists.txt 'add_library(orlivex_scope STATIC scopeview.cpp)' 'orlivex_add_gtest(scope_tests' \
  '  SOURCES tests/scopeview_test.cpp' '  LIBS orlivex_scope orlivex_shell)'
expect "scope naming a folder of the shell" 1 \
  'scope/CMakeLists.txt:1 names app/shell/tests (app/shell)' \
  scope/CMakeLists.txt 'target_include_directories(orlivex_scope PRIVATE ${PROJECT_SOURCE_DIR}/app/shell/tests)'
expect "a platform layer naming a folder above it" 1 \
  'platform/hwboard/CMakeLists.txt:1 names scope (scope)' \
  platform/hwboard/CMakeLists.txt 'include_directories(../../scope)'
expect "a program room outside the order" 1 \
  'app/shell/mainwindow.cpp:1 includes "newpanel.h" (app/newroom), a room the layer order does not place' \
  app/shell/mainwindow.cpp '#include "newpanel.h"' :: app/newroom/newpanel.h '#pragma once'

echo "$n cases, $failures failed"
[ "$failures" -eq 0 ]
