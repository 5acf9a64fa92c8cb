#!/usr/bin/env bash
# Builds Orlivex (without sanitizers, in build/run) and starts it on the built-in test
# board. Installs missing Debian packages first. The HTTP server gets a free port above
# 1024 in the configuration store (port 80 needs root). Needs a display; without one,
# run it under a virtual X server: xvfb-run -a scripts/run.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLIVEX_RUN_BUILD_DIR:-$root/build/run}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display. Start Orlivex under a virtual X server instead:" >&2
  echo "    xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

bash "$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORLIVEX_SANITIZE=OFF -DORLIVEX_TESTS=OFF -DORLIVEX_WERROR=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# A port nobody listens on, from 8080 upward.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=8080
while ! port_free "$port"; do
  port=$((port + 1))
  if [ "$port" -gt 65535 ]; then
    echo "run: no free TCP port above 1024" >&2
    exit 1
  fi
done

"$build/bin/orlivex_runsetup" "$port"
echo "run: HTTP port $port, built-in test board"
exec "$build/bin/Orlivex" "$@"
