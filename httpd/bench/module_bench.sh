#!/usr/bin/env bash
# Benchmark of the module's replies on loopback (not part of the tests): wrk against
# /QELXMLStatus and against the preview picture (a JPEG of about 200 KB answered by
# the test host's hook), each against a static file of the same size served by the
# same server, measured in turns; prints every round, the rates and the ratios.
# Needs wrk, curl and ffmpeg (apt-get install -y wrk curl ffmpeg).
#
# Environment: MODULE_BENCH_SECONDS (run length, default 5), MODULE_BENCH_ROUNDS (turns,
# default 3), MODULE_BENCH_CONNS (connections, default 8), MODULE_BENCH_BUILD (build
# folder, default build/httpd-module-bench: release, no sanitizers, ORLIVEX_BENCH=ON).
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${MODULE_BENCH_BUILD:-$src/build/httpd-module-bench}"
seconds="${MODULE_BENCH_SECONDS:-5}"
rounds="${MODULE_BENCH_ROUNDS:-3}"
conns="${MODULE_BENCH_CONNS:-8}"
for tool in wrk curl ffmpeg cmake ninja; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

echo "== building the test host and the library (release, no sanitizers) in $build"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLIVEX_SANITIZE=OFF -DORLIVEX_TESTS=OFF \
  -DORLIVEX_BENCH=ON >/dev/null
cmake --build "$build" --target qelhttpd_host qelhttpd2 >/dev/null

work="$(mktemp -d)"
# Outside test builds the HTML root is the html folder beside the executables: the
# static files go there for the run and leave with it.
static="$build/bin/html/module-bench"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work" "$static"
}
trap cleanup EXIT
mkdir -p "$static"

# A picture of about 200 KB: noise keeps the JPEG from shrinking.
ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x480" -vf "noise=alls=40:allf=t" -frames:v 1 -q:v 3 \
  "$work/preview.jpg"

export ORLIVEX_CONFIG="$work/store.txt" ORLIVEX_LOG_DIR="$work"
"$build/bin/qelhttpd_host" --free-port --preview "$work/preview.jpg" --clip BENCH >"$work/host.out" 2>&1 &
pid=$!
port=""
for _ in $(seq 1 200); do
  port="$(sed -n 's/^qelhttpd_host: port \([0-9]*\)$/\1/p' "$work/host.out")"
  [ -n "$port" ] && curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/QELXMLStatus" && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the host did not come up" >&2; cat "$work/host.out" >&2; exit 1; }
base="http://127.0.0.1:$port"

# Static twins of the two replies, byte for byte as large.
curl -s -o "$work/status.xml" "$base/QELXMLStatus"
cp "$work/status.xml" "$static/status.txt"
cp "$work/preview.jpg" "$static/preview.jpg"
preview="/QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview"
curl -s -o "$work/got.jpg" "$base$preview"
cmp -s "$work/got.jpg" "$work/preview.jpg" || { echo "the preview reply is not the picture" >&2; exit 1; }

rate() {  # path -> requests/s and errors
  wrk -t "$((conns < 4 ? conns : 4))" -c "$conns" -d "${seconds}s" -H "Connection: close" "$base$1" 2>&1 |
    awk '/Requests\/sec/ {rps = $2}
         /Socket errors/ {gsub(",", ""); errors += $4 + $6 + $8 + $10}
         /Non-2xx/ {errors += $NF}
         END {printf "%s %d\n", rps ? rps : 0, errors}'
}

echo "== wrk, $conns connections, ${seconds}s per run, $rounds rounds in turns; $(nproc) CPUs; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %-30s %9s %9s %7s %s\n' reply "static twin" "reply/s" "static/s" ratio "rounds (reply/static), errors"
for pair in "/QELXMLStatus /module-bench/status.txt" "$preview /module-bench/preview.jpg"; do
  read -r reply twin <<<"$pair"
  sum_r=0 sum_s=0 runs="" errors=0
  for _ in $(seq 1 "$rounds"); do
    read -r r e1 <<<"$(rate "$reply")"
    read -r s e2 <<<"$(rate "$twin")"
    runs+="$(printf '%.0f/%.0f ' "$r" "$s")"
    sum_r="$(awk -v a="$sum_r" -v b="$r" 'BEGIN {print a + b}')"
    sum_s="$(awk -v a="$sum_s" -v b="$s" 'BEGIN {print a + b}')"
    errors=$((errors + e1 + e2))
  done
  size="$(stat -c %s "$static/$(basename "$twin")")"
  printf '%-30s %-30s %9.0f %9.0f %7s %s, %d\n' "${reply:0:30}" "$twin ($size B)" "$(awk -v a="$sum_r" -v n="$rounds" 'BEGIN {print a / n}')" \
    "$(awk -v a="$sum_s" -v n="$rounds" 'BEGIN {print a / n}')" \
    "$(awk -v a="$sum_r" -v b="$sum_s" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}')" "$runs" "$errors"
done
echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
