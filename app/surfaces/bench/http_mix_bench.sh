#!/usr/bin/env bash
# Benchmark of the program's remote control (not part of the tests): builds a Release
# with the benchmarks, starts Orlivex on the built-in test board with its HTTP server on
# a free loopback port, and runs http_mix_bench against it: 64 clients for 30 s mixing
# scope commands, setscope/getscope pairs, previews of every slot and status pages, then
# the previews alone against a static file of the same size (a preview placed in the
# HTML root). Prints the load average before and after.
#
# Run it under a virtual X server: xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" \
#   app/surfaces/bench/http_mix_bench.sh
# Environment: MIX_BENCH_BUILD (default build/bench), MIX_BENCH_CLIENTS (64),
# MIX_BENCH_SECONDS (30), MIX_BENCH_LIB_DIR (a folder holding another build of the HTTP
# server library to load in place of the one built here).
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${MIX_BENCH_BUILD:-$src/build/bench}"
clients="${MIX_BENCH_CLIENTS:-64}"
seconds="${MIX_BENCH_SECONDS:-30}"

if [ -z "${DISPLAY:-}" ]; then
  echo "no display: run it under xvfb-run -a" >&2
  exit 2
fi
command -v curl >/dev/null || { echo "missing: curl" >&2; exit 2; }

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLIVEX_BENCH=ON -DORLIVEX_TESTS=OFF \
  -DORLIVEX_SANITIZE=OFF >/dev/null
cmake --build "$build" --parallel 4 --target Orlivex qelhttpd2 orlivex_runsetup http_mix_bench >/dev/null

work="$(mktemp -d)"
pid=""
static="$build/bin/html/bench_static.jpg"
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -f "$static"
  rm -rf "$work"
}
trap cleanup EXIT

# A home, configuration store and log folder of the run's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" ORLIVEX_LOG_DIR="$work/log"
export ORLIVEX_CONFIG="$work/qelconfig.txt"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$ORLIVEX_LOG_DIR"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=18080
while ! port_free "$port"; do port=$((port + 1)); done
"$build/bin/orlivex_runsetup" "$port"

if [ -n "${MIX_BENCH_LIB_DIR:-}" ]; then export ORLIVEX_LIB_DIR="$MIX_BENCH_LIB_DIR"; fi
"$build/bin/Orlivex" >"$work/orlivex.out" 2>&1 &
pid=$!
base="http://127.0.0.1:$port"
ready=""
for _ in $(seq 1 240); do
  if [ "$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "$base/quorvelcmd?getscopenumber" || true)" = 200 ]; then
    ready=1
    break
  fi
  sleep 0.5
done
[ -n "$ready" ] || { echo "the program never answered" >&2; cat "$work/orlivex.out" >&2; exit 1; }

# Every slot holds a picture before the clock starts; slot 1's is the static file.
for slot in 0 1 2 3 4 5 6; do
  for _ in $(seq 1 60); do
    code="$(curl -s --max-time 10 -o "$work/preview$slot.jpg" -w '%{http_code}' \
      "$base/QELXMLMediaCmd?GetValue&cmdalt=1000007&mpreview&speed=$slot" || true)"
    [ "$code" = 200 ] && [ -s "$work/preview$slot.jpg" ] && break
    sleep 0.5
  done
done
cp "$work/preview1.jpg" "$static"
echo "preview of slot 1: $(stat -c %s "$static") bytes; static file $static"

echo "load average before: $(cat /proc/loadavg)"
"$build/bin/http_mix_bench" "$port" /bench_static.jpg "$clients" "$seconds" || status=$?
echo "load average after: $(cat /proc/loadavg)"
exit "${status:-0}"
