#!/usr/bin/env bash
# Runs window_bench (the main window on the built-in board with six tiles) with a home,
# configuration store and log folder of its own, from a Release build with the
# benchmarks. Run it under a virtual X server:
#   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" app/shell/bench/window_bench.sh [steady s] [2160p s] [switches]
# Environment: WINDOW_BENCH_BUILD (default build/bench).
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${WINDOW_BENCH_BUILD:-$src/build/bench}"

if [ -z "${DISPLAY:-}" ]; then
  echo "no display: run it under xvfb-run -a" >&2
  exit 2
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLIVEX_BENCH=ON -DORLIVEX_TESTS=OFF \
  -DORLIVEX_SANITIZE=OFF >/dev/null
cmake --build "$build" --parallel 4 --target window_bench orlivex_runsetup qelhttpd2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" ORLIVEX_LOG_DIR="$work/log"
export ORLIVEX_CONFIG="$work/qelconfig.txt"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$ORLIVEX_LOG_DIR"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=18180
while ! port_free "$port"; do port=$((port + 1)); done
"$build/bin/orlivex_runsetup" "$port"

"$build/bin/window_bench" "$@" 2>"$work/stderr.txt" || { status=$?; tail -20 "$work/stderr.txt" >&2; exit "$status"; }
