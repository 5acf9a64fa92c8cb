#!/usr/bin/env bash
# Benchmark of the HTTP server core on loopback (not part of the tests):
#  1. wrk against the server and against nginx serving the same folder, both with
#     "Connection: close" (every reply of the server ends its connection), at 8 and 32
#     connections; prints both rates and their ratio.
#  2. slowhttptest with 256 slow-header connections against the server (and nginx for
#     comparison) while plain requests are sent once a second; prints how many of them
#     were answered and how fast.
# Needs the Debian packages wrk, nginx, slowhttptest and curl (install them by hand:
# apt-get install -y wrk nginx slowhttptest curl). Everything listens on 127.0.0.1 only
# and every run is bounded in time.
#
# Environment: HTTPD_BENCH_SECONDS (wrk run length, default 5),
# HTTPD_BENCH_SLOW_SECONDS (slowhttptest length, default 30),
# HTTPD_BENCH_BUILD (build folder, default build/httpd-bench).
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${HTTPD_BENCH_BUILD:-$src/build/httpd-bench}"
seconds="${HTTPD_BENCH_SECONDS:-5}"
slow_seconds="${HTTPD_BENCH_SLOW_SECONDS:-30}"

for tool in wrk nginx slowhttptest curl python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

echo "== building the bench server (release, no sanitizers) in $build"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLIVEX_SANITIZE=OFF \
  -DORLIVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target httpd_bench_server >/dev/null
server_bin="$build/bin/httpd_bench_server"

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

docroot="$work/www"
mkdir -p "$docroot"
head -c 4096 /dev/urandom | base64 -w 76 | head -c 4096 >"$docroot/page.html"
head -c 262144 /dev/urandom >"$docroot/data.bin"
chmod -R a+rX "$docroot"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

wait_up() {
  for _ in $(seq 1 100); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$1/page.html" && return 0
    sleep 0.05
  done
  echo "server on port $1 did not come up" >&2
  return 1
}

ours_port="$(free_port)"
"$server_bin" "$ours_port" "$docroot" 8 >"$work/ours.log" 2>&1 &
pids+=($!)

nginx_port="$(free_port)"
cat >"$work/nginx.conf" <<CONF
worker_processes 8;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx-body;
  proxy_temp_path $work/nginx-proxy;
  fastcgi_temp_path $work/nginx-fastcgi;
  uwsgi_temp_path $work/nginx-uwsgi;
  scgi_temp_path $work/nginx-scgi;
  server { listen 127.0.0.1:$nginx_port; root $docroot; }
}
CONF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
pids+=($!)

wait_up "$ours_port"
wait_up "$nginx_port"
echo "server: 8 workers on port $ours_port; nginx: 8 worker processes on port $nginx_port; $(nproc) CPUs"

rate() {  # port path connections -> "requests/s|errors"
  local out threads=$(($3 < 4 ? $3 : 4))
  out="$(wrk -t "$threads" -c "$3" -d "${seconds}s" -H "Connection: close" "http://127.0.0.1:$1$2" 2>&1)"
  local rps errors
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  errors="$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | tr '\n' ';' || true)"
  echo "${rps:-0}|${errors}"
}

echo
echo "== wrk, ${seconds}s per run, Connection: close"
printf '%-12s %6s %14s %14s %8s\n' file conns "server req/s" "nginx req/s" ratio
for path in /page.html /data.bin; do
  for conns in 8 32; do
    IFS='|' read -r ours ours_err <<<"$(rate "$ours_port" "$path" "$conns" 2>/dev/null || true)"
    IFS='|' read -r theirs theirs_err <<<"$(rate "$nginx_port" "$path" "$conns" 2>/dev/null || true)"
    ratio="$(python3 -c "print(f'{float(\"$ours\") / float(\"$theirs\"):.2f}' if float(\"$theirs\") else 'n/a')")"
    printf '%-12s %6s %14s %14s %8s\n' "$path" "$conns" "$ours" "$theirs" "$ratio"
    if [ -n "$ours_err" ]; then echo "    server: $ours_err"; fi
    if [ -n "$theirs_err" ]; then echo "    nginx:  $theirs_err"; fi
  done
done

slow() {  # name port
  local name="$1" port="$2" log="$work/slow-$1.log" probes="$work/probes-$1.txt"
  : >"$probes"
  slowhttptest -c 256 -H -i 10 -r 128 -t GET -x 24 -p 3 -l "$slow_seconds" \
    -u "http://127.0.0.1:$port/page.html" >"$log" 2>&1 &
  local spid=$!
  pids+=("$spid")
  sleep 3  # let the slow connections build up
  while kill -0 "$spid" 2>/dev/null; do
    curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 20 \
      "http://127.0.0.1:$port/page.html" >>"$probes" || echo "000 20" >>"$probes"
    sleep 1
  done
  wait "$spid" 2>/dev/null || true
  local connected
  connected="$(sed "s/\x1b\[[0-9;]*m//g" "$log" | grep -E "connected:" | tail -1 | tr -s " " || true)"
  python3 - "$name" "$probes" "$connected" <<'PY'
import statistics, sys
name, path, connected = sys.argv[1], sys.argv[2], sys.argv[3]
rows = [l.split() for l in open(path) if l.strip()]
ok = [float(t) for c, t in rows if c == "200"]
print(f"{name:7s} plain requests answered: {len(ok)}/{len(rows)}", end="")
if ok:
    print(f"; time median {statistics.median(ok)*1000:.0f} ms, max {max(ok)*1000:.0f} ms", end="")
print(f"   (slowhttptest last state: {connected.strip()})")
PY
}

echo
echo "== slowhttptest: 256 slow-header connections for ${slow_seconds}s, one plain request a second"
slow server "$ours_port"
slow nginx "$nginx_port"
