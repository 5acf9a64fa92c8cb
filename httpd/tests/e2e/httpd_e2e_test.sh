#!/usr/bin/env bash
# The HTTP interface as a user meets it: the test host with a seeded engine, asked with
# curl over loopback for files, listings, every message, plain values, timecodes, the
# pages and the preview picture; then it must still answer and stop in time.
#
#   httpd_e2e_test.sh HOST_BINARY SOURCE_HTML_FOLDER
set -uo pipefail

host="$1"
html_src="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=common.sh
. "$here/common.sh"
trap e2e_cleanup EXIT
command -v curl >/dev/null || { echo "curl is missing (scripts/deps.sh installs it)" >&2; exit 1; }

e2e_setup "$host" "$html_src" || exit 1
w="$E2E_WORK"
body="$w/body"
headers="$w/headers"

# get TARGET: fetches the target as given (no path clean-up by curl); sets status,
# ctype (the Content-Type value) and leaves the body in $body.
get() {
  status="$(curl -s --path-as-is --max-time 20 -D "$headers" -o "$body" -w '%{http_code}' "$E2E_BASE$1")"
  ctype="$(tr -d '\r' <"$headers" | sed -n 's/^Content-Type: *//Ip' | head -n 1)"
}
has() { grep -qF -- "$1" "$body"; }
# expect TARGET STATUS TYPE-PART [BODY-PART...]
expect() {
  local target="$1" want_status="$2" want_type="$3"
  shift 3
  get "$target"
  [ "$status" = "$want_status" ] || fail "$target: status $status, wanted $want_status"
  case "$ctype" in *"$want_type"*) ;; *) fail "$target: content type '$ctype', wanted '$want_type'" ;; esac
  for part in "$@"; do has "$part" || fail "$target: body lacks '$part': $(head -c 600 "$body")"; done
}
# expect_bytes TARGET FILE TYPE: the body is exactly the file.
expect_bytes() {
  get "$1"
  [ "$status" = 200 ] || fail "$1: status $status"
  [ "$ctype" = "$3" ] || fail "$1: content type '$ctype', wanted '$3'"
  cmp -s "$body" "$2" || fail "$1: body differs from $2"
}
# refused TARGET SECRET-TEXT: whatever the answer, it does not carry the secret.
refused() {
  get "$1"
  [ "$status" != 200 ] || ! has "$2" || fail "$1: answered with what lies outside the roots"
  if has "$2"; then fail "$1: body carries '$2'"; fi
}
xml="application/xml"

# ---- files, a listing, traversals --------------------------------------------------
expect /page.html 200 text/html "static page"
expect /sub/ 201 text/html "Index of" "a.txt" "b.txt"
for target in /sub/../../outside/secret.txt /sub/%2e%2e/%2e%2e/outside/secret.txt \
  /sub/%252e%252e/%252e%252e/outside/secret.txt /Media/../outside/secret.txt \
  /Media/%2e%2e/outside/secret.txt /Media/%252e%252e%252foutside%252fsecret.txt; do
  refused "$target" "outside-secret"
done
expect /RecordDrive/take.mov 200 "" "take"

# ---- messages ------------------------------------------------------------------------
expect "/QELXMLMediaCmd?Play&channel=1" 200 $xml '<Command Value="2">Play</Command>'
expect "/QELXMLStatus?channel=1" 200 $xml "<MediaCmd>" '<Command Value="2">Play</Command>'
expect "/QELXMLCardInfo" 200 $xml "<CardInfo>"
expect "/QELXMLErrorMsg?0" 200 $xml "<ErrorNumber" "DiskSlow"
expect "/QELXMLMetaData" 200 $xml "<MetaData>"
expect "/QELXMLWatchFolder" 200 $xml "<WatchFolder>"
expect "/QELXMLEDLState?channel=0" 200 $xml "<EDLLine>" '<Channel Value="0">0</Channel>' \
  "<FileName>$w/media/clip one.mov</FileName>" '<Position Value="40" TcType="non-drop-frame">00:00:01:10' \
  '<Start Value="0"' '<End Value="100"'
expect "/QELXMLEDLInfo?channel=0" 200 $xml "<MediaCmd>" "clip one.mov"

# The clip walk: each answer names the clip the next request starts from.
walk=""
last=""
for _ in 1 2 3 4 5; do
  if [ -z "$last" ]; then get "/QELXMLNextClip"; else get "/QELXMLNextClip?$last&channel=0"; fi
  [ "$status" = 200 ] || fail "NextClip after '$last': status $status"
  last="$(sed -n 's/.*<ClipID>\([^<]*\)<\/ClipID>.*/\1/p' "$body")"
  if [ -z "$last" ]; then
    has '<Command Value="17">' || fail "NextClip's end is no error record: $(cat "$body")"
    break
  fi
  walk+="$last "
done
[ "$walk" = "ALPHA BETA GAMMA " ] || fail "NextClip walk gave '$walk'"

expect "/QELXMLClipInfo?ALPHA" 200 $xml "<ClipID>ALPHA</ClipID>" "<FileName>$w/media/clip one.mov</FileName>" \
  "<Picon>/Media/clip one.picon.jpg</Picon>"
expect "/QELXMLClipInfo?BETA" 200 $xml "<ClipID>BETA</ClipID>"
has "<FileName>" && fail "a clip without a file has a FileName"
has "<Picon>" && fail "a clip without a picon has a Picon"
expect "/QELXMLClipInfo?AL%00PHA" 200 $xml '<Command Value="17">'

# Picons: the clip's own, by its virtual name; a built-in; nothing from elsewhere.
expect_bytes "/QELXMLGetPicon?/Media/clip%20one.mov.jpg" "$w/media/clip one.picon.jpg" image/jpeg
expect_bytes "/QELXMLGetPicon?/Media/clip%20one.picon.jpg" "$w/media/clip one.picon.jpg" image/jpeg
expect_bytes "/QELXMLGetPicon?::VTR_TC" "$w/html/img/vtr_tc.picon.jpg" image/jpeg
for target in "/QELXMLGetPicon?$w/outside/secret.picon.jpg" "/QELXMLGetPicon?/Media/../outside/secret.picon.jpg.jpg" \
  "/QELXMLGetPicon?/Nowhere/secret.picon.jpg" "/QELXMLGetPicon?/Media/%2e%2e/outside/secret.picon.jpg.jpg"; do
  get "$target"
  if cmp -s "$body" "$w/outside/secret.picon.jpg" || [ "$ctype" = image/jpeg ]; then fail "$target: a picture was sent"; fi
done

# The folder walk of /Media, then a folder made there and listed (the walk that starts
# with the Flush word reads the folder again); none made outside.
list_media() {  # [Flush]
  listed=""
  local prev="" n=0 loc
  get "/QELXMLNextDirEntry${1:-}?/Media/"
  while [ "$status" = 200 ] && [ $n -lt 20 ]; do
    loc="$(sed -n 's/.*<Locator IsEndOfList="0">\([^<]*\)<\/Locator>.*/\1/p' "$body")"
    [ -n "$loc" ] || break
    listed+="$loc|"
    prev="$loc"
    n=$((n + 1))
    get "/QELXMLNextDirEntry?/Media/&$(printf '%s' "$prev" | sed 's/ /%20/g; s/&#32;/%20/g')"
  done
}
list_media
case "$listed" in *"/Media/..|"*clip*one.mov*"|"*clip*one.picon.jpg*) ;; *) fail "NextDirEntry walk gave '$listed'" ;; esac
expect "/QELXMLFileInfo?/Media/clip%20one.mov&all" 200 $xml "<FileName>clip one</FileName>" "<FileExt>mov</FileExt>" \
  "<Size>12</Size>"
expect "/QELXMLMakeDir?/Media/made" 200 $xml "made"
[ -d "$w/media/made" ] || fail "MakeDir made no folder"
list_media Flush
case "$listed" in *"/Media/made|"*) ;; *) fail "the new folder is not listed: '$listed'" ;; esac
get "/QELXMLMakeDir?/Media/../made-outside"
[ -e "$w/made-outside" ] && fail "MakeDir made a folder outside the roots"

# ---- plain values, timecodes, pages, the preview ----------------------------------------
expect "/QELTotalChannels" 200 text/plain
[ "$(cat "$body")" = 4 ] || fail "TotalChannels: $(cat "$body")"
expect "/QELGetFrame?channel=0" 200 text/plain
[ "$(cat "$body")" = 40 ] || fail "GetFrame: $(cat "$body")"
expect "/QELTcType?channel=0" 200 text/plain
[ "$(cat "$body")" = 2 ] || fail "TcType: $(cat "$body")"
expect "/QELTimecodeToString?channel=0&90" 200 text/plain
[ "$(cat "$body")" = "00:00:03:00" ] || fail "TimecodeToString: $(cat "$body")"
expect "/QELTimecodeToFrame?channel=0&00:00:03:00" 200 text/plain
[ "$(cat "$body")" = 90 ] || fail "TimecodeToFrame: $(cat "$body")"

expect "/QELSystem" 200 text/html "QEL System"
expect "/QELStatus?channel=0" 200 text/html "QEL Status"
expect "/QELChannels" 200 text/html "<TABLE"
expect "/QELMedia?type=0&channel=0" 200 text/html "QEL Media" "ALPHA" "BETA" "GAMMA"
expect "/QELAudio" 200 text/html "QEL Audio"
expect "/QELVideo" 200 text/html "QEL Video"
expect "/QELMisc" 200 text/html "QEL Misc"

expect_bytes "/QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview" "$w/preview.jpg" image/jpeg

# ---- still answering, and stopping in time ------------------------------------------------
expect /page.html 200 text/html "static page"
e2e_stop || fail "the host did not stop within 10 s"
grep -q "qelhttpd_host: stopped" "$w/host.out" || fail "the host did not stop cleanly: $(cat "$w/host.out")"

e2e_finish "end-to-end checks"
