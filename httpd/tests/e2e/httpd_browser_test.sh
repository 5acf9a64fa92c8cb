#!/usr/bin/env bash
# The generated pages as a browser renders them: headless chromium loads the Status,
# Channels and Media pages from the test host and the rendered documents are checked
# (the status texts, the channel table's cells, the transport and clip links), with no
# script error or parse error on the way.
#
#   httpd_browser_test.sh HOST_BINARY SOURCE_HTML_FOLDER
set -uo pipefail

host="$1"
html_src="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=common.sh
. "$here/common.sh"
trap e2e_cleanup EXIT
browser="$(command -v chromium || command -v chromium-browser || true)"
[ -n "$browser" ] || { echo "chromium is missing (scripts/deps.sh installs it)" >&2; exit 1; }

e2e_setup "$host" "$html_src" || exit 1
w="$E2E_WORK"

# render NAME TARGET: the rendered document in $w/NAME.html, the console in $w/NAME.log.
render() {
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$w/profile-$1" \
    --enable-logging=stderr --v=0 --dump-dom "$E2E_BASE$2" >"$w/$1.html" 2>"$w/$1.log" ||
    fail "$1: chromium failed: $(tail -n 5 "$w/$1.log")"
  if grep -E "CONSOLE|Uncaught" "$w/$1.log" >&2; then fail "$1: the console reported a script error"; fi
  if grep -qi "parsererror" "$w/$1.html"; then fail "$1: rendered as a parse error"; fi
}
# holds NAME PART...: the rendered document holds every part.
holds() {
  local name="$1"
  shift
  for part in "$@"; do
    grep -qF -- "$part" "$w/$name.html" || fail "$name: rendered document lacks '$part': $(head -c 800 "$w/$name.html")"
  done
}

render status "/QELStatus?channel=0"
holds status '<h1 class="pageheader">QEL Status</h1>' '<p>Stop</p>' '<p>00:00:01:10</p>'

render channels "/QELChannels"
# One cell per channel: channel 0 stands at frame 40, the others at 0.
cells="$(grep -o '<td[^>]*>[^<]*<br>[^<]*<br>[^<]*</td>' "$w/channels.html" | wc -l)"
[ "$cells" = 4 ] || fail "channels: $cells channel cells rendered, wanted 4: $(cat "$w/channels.html")"
holds channels '<td width="100">Stop &nbsp;0%<br>00:00:01:10<br></td>' '<td width="100">Stop &nbsp;0%<br>00:00:00:00<br></td>'

render media "/QELMedia?type=0&channel=0"
holds media \
  '<a href="QELMedia?type=0&amp;channel=0&amp;play"><img width="18" height="18" alt="Play" src="Graphics/qel_play.gif"></a>' \
  '<a href="QELMedia?type=0&amp;channel=0&amp;pause">' \
  '<a href="QELMedia?type=0&amp;channel=0&amp;speed=-65520&amp;play">' \
  '<a href="QELMedia?type=0&amp;channel=0&amp;seek=-5:00">' \
  '<a href="QELMedia?type=0&amp;channel=0&amp;load=ALPHA">ALPHA</a>' \
  '<a href="QELMedia?type=0&amp;channel=0&amp;load=GAMMA">GAMMA</a>'

e2e_stop || fail "the host did not stop within 10 s"
e2e_finish "browser checks"
