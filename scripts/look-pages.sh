#!/usr/bin/env bash
# Screenshots of the generated pages, to look at them as a user would (not a test):
# starts the test host with the end-to-end test's seeded world and takes headless
# chromium screenshots of the System, Status, Channels, Media, Audio, Video and Misc
# pages. Installs Debian's chromium when it is missing.
#
#   scripts/look-pages.sh [OUTPUT_FOLDER]      (default: build/look-pages)
# Environment: ORLIVEX_BUILD (a build folder holding bin/qelhttpd_host, default
# build/test; it is built there when missing), LOOK_SIZE (window size, default 1024,768).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLIVEX_BUILD:-$root/build/test}"
out="${1:-$root/build/look-pages}"
size="${LOOK_SIZE:-1024,768}"

browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then
  echo "look-pages: installing chromium"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends chromium >/dev/null
  browser="$(command -v chromium)"
fi
command -v curl >/dev/null || { echo "look-pages: curl is missing (scripts/deps.sh installs it)" >&2; exit 2; }

host="$build/bin/qelhttpd_host"
if [ ! -x "$host" ]; then
  cmake --build "$build" --target qelhttpd_host qelhttpd2
fi

# shellcheck source=../httpd/tests/e2e/common.sh
. "$root/httpd/tests/e2e/common.sh"
trap e2e_cleanup EXIT
e2e_setup "$host" "$root/httpd/html"
mkdir -p "$out"

for page in System Status Channels Media Audio Video Misc; do
  target="/QEL$page"
  [ "$page" = Media ] && target="/QELMedia?type=0&channel=0"
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
    --user-data-dir="$E2E_WORK/profile" --window-size="$size" --screenshot="$out/$page.png" \
    "$E2E_BASE$target" >/dev/null 2>&1 || echo "look-pages: no screenshot of $page" >&2
  [ -s "$out/$page.png" ] && echo "$out/$page.png"
done
e2e_stop || echo "look-pages: the host did not stop in time" >&2
