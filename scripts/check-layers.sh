#!/usr/bin/env bash
# Layers point down. The program's rooms stand in one order, each using only those below
# it:
#   platform/*                                   the ground
#   app/widgets (and tests/support)              the program's toolkit
#   scope                                        scope view, tiles, meters, frame data
#   app/setup, app/controls, app/ipconfig        the windows (not each other)
#   app/surfaces                                 the control surfaces
#   app/shell                                    start-up and the main window
# The libraries beside the program (httpd, channel/*, preview, mediawrite, runner,
# plugins, osspecific) use nothing of app/ or scope/; platform/ uses none of them.
# A room's tests and benchmarks keep its place; every room may use tests/support and
# the libraries' headers (the HTTP server's hooks).
#
# Checked: every project include (resolved to the file it names) and, in the build
# files, every library a target links and every source folder named. Exits non-zero and
# names each include or link that runs up or sideways.
#   check-layers.sh [ROOT]      ROOT: the tree to check (default: this checkout)
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

folders=()
for d in platform app scope channel plugins osspecific httpd preview mediawrite runner tests/support; do
  [ -d "$d" ] && folders+=("$d")
done
[ ${#folders[@]} -gt 0 ] || exit 0

# The room rules, shared by both checks.
rules='
function roomOf(p,   a) {
  split(p, a, "/")
  if (a[1] == "platform" || a[1] == "app" || a[1] == "channel") return a[2] == "" ? "" : a[1] "/" a[2]
  if (a[1] == "tests") return a[2] == "support" ? "tests/support" : ""
  if (a[1] ~ /^(scope|plugins|osspecific|httpd|preview|mediawrite|runner)$/) return a[1]
  return ""
}
function rank(r) {
  if (r ~ /^platform\//) return 0
  if (r == "app/widgets" || r == "tests/support") return 1
  if (r == "scope") return 2
  if (r == "app/setup" || r == "app/controls" || r == "app/ipconfig") return 3
  if (r == "app/surfaces") return 4
  if (r == "app/shell") return 5
  return -1
}
function isLibrary(r) { return r ~ /^(channel\/.*|plugins|osspecific|httpd|preview|mediawrite|runner)$/ }
function isProgram(r) { return r ~ /^(app\/.*|scope)$/ }
# Whether room `from` may use room `to`.
function allowed(from, to) {
  if (from == "" || to == "" || from == to) return 1
  if (from ~ /^platform\//) return to ~ /^platform\// || to == "tests/support"
  if (isLibrary(from)) return !isProgram(to)
  if (from == "tests/support") return rank(to) >= 0 ? rank(to) <= 1 : !isProgram(to)
  # The program rooms: anything strictly below, the libraries and the test helpers.
  if (to == "tests/support" || isLibrary(to) || to ~ /^platform\//) return 1
  # A program room the order does not place yet is refused until it is placed here.
  if (rank(to) < 0 || rank(from) < 0) return 0
  return rank(to) < rank(from)
}
function normal(p,   a, n, i, out, k) {
  n = split(p, a, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (a[i] == "" || a[i] == ".") continue
    if (a[i] == "..") { if (k > 0) k--; else return ""; continue }
    out[++k] = a[i]
  }
  p = ""
  for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
function why(from, to) {
  if (from ~ /^platform\//) return "a folder above platform/"
  if (isLibrary(from)) return "the program, which the libraries never use"
  if (rank(from) < 0 || rank(to) < 0) return "a room the layer order does not place (see check-layers.sh)"
  if (rank(to) == rank(from)) return "a room beside " from
  return "a room above " from
}
'

fail=0

# ---- Includes.
# The project's headers, then every include line of the checked folders.
headers="$(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) | sed 's|^\./||')"
includes="$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${folders[@]}" \
  --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.inc' || true)"

if ! awk -v headers="$headers" "$rules"'
BEGIN {
  n = split(headers, h, "\n")
  for (i = 1; i <= n; i++) {
    if (h[i] == "") continue
    known[h[i]] = 1
    b = h[i]; sub(/.*\//, "", b)
    byName[b] = byName[b] SUBSEP h[i]
  }
  bad = 0
}
{
  line = $0
  file = line; sub(/:.*/, "", file)
  rest = substr(line, length(file) + 2)
  num = rest; sub(/:.*/, "", num)
  text = substr(rest, length(num) + 2)
  if (!match(text, /[<"][^">]+[">]/)) next
  name = substr(text, RSTART + 1, RLENGTH - 2)
  from = roomOf(file)
  if (from == "") next

  dir = file; if (dir ~ /\//) sub(/\/[^\/]*$/, "", dir); else dir = ""
  target = normal((dir == "" ? "" : dir "/") name)
  if (!(target in known)) target = (name ~ /\// && normal(name) in known) ? normal(name) : ""
  if (target != "") {
    to = roomOf(target)
    if (!allowed(from, to)) {
      printf "layers: %s:%s includes \"%s\" (%s), %s\n", file, num, name, to, why(from, to) > "/dev/stderr"
      bad = 1
    }
    next
  }
  # Through the include folders: the headers of that name (ending in the path given).
  b = name; sub(/.*\//, "", b)
  if (!(b in byName)) next
  m = split(byName[b], c, SUBSEP)
  ok = 0; firstTo = ""
  for (i = 1; i <= m; i++) {
    if (c[i] == "") continue
    if (name ~ /\// && substr(c[i], length(c[i]) - length(name) + 1) != name) continue
    to = roomOf(c[i])
    if (firstTo == "") firstTo = to
    if (allowed(from, to)) { ok = 1; break }
  }
  if (!ok && firstTo != "") {
    printf "layers: %s:%s includes \"%s\" (%s), %s\n", file, num, name, firstTo, why(from, firstTo) > "/dev/stderr"
    bad = 1
  }
}
END { exit bad }
' <<<"$includes"; then
  fail=1
fi

# ---- Build files: the libraries each target links, and the source folders named.
cmakes="$(find "${folders[@]}" -type f -name CMakeLists.txt | sed 's|^\./||' | sort)"
if [ -n "$cmakes" ]; then
  # shellcheck disable=SC2086
  if ! awk "$rules"'
FNR == 1 { file = FILENAME; sub(/^\.\//, "", file); room = roomOf(file) }
# Pass 1: where each target is made.
pass == 1 {
  if (match($0, /^[[:space:]]*add_(library|executable)[[:space:]]*\([[:space:]]*[A-Za-z0-9_.+-]+/)) {
    t = substr($0, RSTART, RLENGTH); sub(/.*\([[:space:]]*/, "", t)
    if (room != "") madeIn[t] = room
  }
  next
}
# Pass 2: link lists (possibly over several lines) and named folders.
{
  line = $0; sub(/#.*/, "", line)
  while (match(line, /\$\{(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}\/[A-Za-z0-9_.\/-]+/)) {
    p = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
    sub(/^[^}]*\}\//, "", p)
    to = roomOf(p)
    if (!allowed(room, to)) {
      printf "layers: %s:%d names %s (%s), %s\n", file, FNR, p, to, why(room, to) > "/dev/stderr"
      bad = 1
    }
  }
  line = $0; sub(/#.*/, "", line)
  while (match(line, /(\.\.\/)+[A-Za-z0-9_.\/-]+/)) {
    p = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
    dir = file; sub(/\/?[^\/]*$/, "", dir)
    p = normal(dir "/" p)
    to = roomOf(p)
    if (!allowed(room, to)) {
      printf "layers: %s:%d names %s (%s), %s\n", file, FNR, p, to, why(room, to) > "/dev/stderr"
      bad = 1
    }
  }
  line = $0; sub(/#.*/, "", line)
  if (!open && line ~ /^[[:space:]]*(target_link_libraries|orlivex_add_gtest)[[:space:]]*\(/) { open = 1; depth = 0; start = FNR }
  if (!open) next
  n = split(line, w, /[[:space:]()]+/)
  for (i = 1; i <= n; i++) {
    if (w[i] in madeIn) {
      to = madeIn[w[i]]
      if (!allowed(room, to)) {
        printf "layers: %s:%d links %s (%s), %s\n", file, FNR, w[i], to, why(room, to) > "/dev/stderr"
        bad = 1
      }
    }
  }
  depth += gsub(/\(/, "(", line) - gsub(/\)/, ")", line)
  if (depth <= 0) open = 0
}
END { exit bad }
' pass=1 $cmakes pass=2 $cmakes; then
    fail=1
  fi
fi

exit $fail
