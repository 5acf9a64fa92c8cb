#!/usr/bin/env bash
# Benchmark of the HTTP server core on loopback (not part of the tests):
#  1. wrk against the server and against nginx serving the same folder with the same
#     number of workers (8 and 1), both with "Connection: close" (every reply of the
#     server ends its connection), 4 KB and 256 KB files at 8 and 32 connections. The
#     two are measured in turns, several rounds each, so that a machine loaded by other
#     work weighs on both alike; prints every round, the ratio of the summed rates and
#     the socket errors wrk counted. The load average is printed before and after.
#  2. slowhttptest with 256 slow-header connections against the server (and nginx for
#     comparison), kept up for the whole time, while a plain request is sent once a
#     second; prints how many of them were answered and how fast.
#  3. With HTTPD_BENCH_PROFILE=1, a perf profile of the server during one wrk run
#     (4 KB, 8 connections, 8 workers): the top entries, callees included.
# Needs the Debian packages wrk, nginx, slowhttptest and curl, and linux-perf for the
# profile (install them by hand: apt-get install -y wrk nginx slowhttptest curl
# linux-perf). Everything listens on 127.0.0.1 only and every run is bounded in time.
#
# Environment: HTTPD_BENCH_SECONDS (wrk run length, default 5), HTTPD_BENCH_ROUNDS
# (turns per case, default 3), HTTPD_BENCH_WORKERS (default "8 1"; "" skips wrk),
# HTTPD_BENCH_SLOW_SECONDS (slowhttptest length, default 30; 0 skips it),
# HTTPD_BENCH_BUILD (build folder, default build/httpd-bench), HTTPD_BENCH_SERVER (a
# server binary to measure in place of the one built here, e.g. an older build).
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${HTTPD_BENCH_BUILD:-$src/build/httpd-bench}"
seconds="${HTTPD_BENCH_SECONDS:-5}"
rounds="${HTTPD_BENCH_ROUNDS:-3}"
worker_counts="${HTTPD_BENCH_WORKERS:-8 1}"
slow_seconds="${HTTPD_BENCH_SLOW_SECONDS:-30}"
profile="${HTTPD_BENCH_PROFILE:-0}"

for tool in wrk nginx slowhttptest curl python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
if [ "$profile" = 1 ]; then command -v perf >/dev/null || { echo "missing: perf" >&2; exit 2; }; fi

if [ -n "${HTTPD_BENCH_SERVER:-}" ]; then
  server_bin="$HTTPD_BENCH_SERVER"
else
  for tool in cmake ninja; do command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }; done
  echo "== building the bench server (release with symbols, no sanitizers) in $build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIVEX_SANITIZE=OFF \
    -DORLIVEX_TESTS=OFF >/dev/null
  cmake --build "$build" --target httpd_bench_server >/dev/null
  server_bin="$build/bin/httpd_bench_server"
fi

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
python3 - "$docroot" <<'PY'
import base64, os, sys
text = base64.encodebytes(os.urandom(4096)).decode()[:4096]  # 4 KB of text lines
open(os.path.join(sys.argv[1], "page.html"), "w").write(text)
open(os.path.join(sys.argv[1], "data.bin"), "wb").write(os.urandom(262144))
PY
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

load() { cut -d' ' -f1-3 /proc/loadavg; }

ours_pid="" nginx_pid="" ours_port="" nginx_port=""
start_servers() {  # workers
  ours_port="$(free_port)"
  "$server_bin" "$ours_port" "$docroot" "$1" >"$work/ours.log" 2>&1 &
  ours_pid=$!
  pids+=("$ours_pid")

  nginx_port="$(free_port)"
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$nginx_port; root $docroot; }
}
CONF
  nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  wait_up "$ours_port"
  wait_up "$nginx_port"
}

stop_servers() {
  kill "$ours_pid" "$nginx_pid" 2>/dev/null || true
  wait "$ours_pid" "$nginx_pid" 2>/dev/null || true
}

rate() {  # port path connections -> "requests/s errors" (errors: socket errors + non-2xx)
  local out threads=$(($3 < 4 ? $3 : 4))
  out="$(wrk -t "$threads" -c "$3" -d "${seconds}s" -H "Connection: close" "http://127.0.0.1:$1$2" 2>&1 || true)"
  awk '/Requests\/sec/ {rps = $2}
       /Socket errors/ {gsub(",", ""); errors += $4 + $6 + $8 + $10}
       /Non-2xx/ {errors += $NF}
       END {printf "%s %d\n", rps ? rps : 0, errors}' <<<"$out"
}

for workers in $worker_counts; do
  start_servers "$workers"
  echo
  echo "== wrk, $workers worker(s) each, ${seconds}s per run, $rounds rounds in turns, Connection: close"
  echo "   server: port $ours_port; nginx: port $nginx_port; $(nproc) CPUs; load average before: $(load)"
  printf '%-11s %5s  %-44s %7s %s\n' file conns "rounds: server/nginx req/s" ratio "socket errors (server/nginx)"
  for path in /page.html /data.bin; do
    for conns in 8 32; do
      runs="" sum_ours=0 sum_theirs=0 err_ours=0 err_theirs=0
      for _ in $(seq 1 "$rounds"); do
        read -r ours e1 <<<"$(rate "$ours_port" "$path" "$conns")"
        read -r theirs e2 <<<"$(rate "$nginx_port" "$path" "$conns")"
        runs+="$(printf '%.0f/%.0f ' "$ours" "$theirs")"
        sum_ours="$(python3 -c "print($sum_ours + $ours)")"
        sum_theirs="$(python3 -c "print($sum_theirs + $theirs)")"
        err_ours=$((err_ours + e1))
        err_theirs=$((err_theirs + e2))
      done
      ratio="$(python3 -c "print(f'{$sum_ours / $sum_theirs:.2f}' if $sum_theirs else 'n/a')")"
      printf '%-11s %5s  %-44s %7s %s/%s\n' "$path" "$conns" "$runs" "$ratio" "$err_ours" "$err_theirs"
    done
  done
  echo "   load average after: $(load)"

  if [ "$profile" = 1 ] && [ "$workers" = 8 ]; then
    echo
    echo "== perf profile of the server, one wrk run (4 KB, 8 connections): top entries, callees included"
    perf record -q -F 2000 -g -p "$ours_pid" -o "$work/perf.data" -- sleep "$seconds" >/dev/null 2>&1 &
    perf_pid=$!
    sleep 0.2
    rate "$ours_port" /page.html 8 >/dev/null
    wait "$perf_pid" || true
    perf report -i "$work/perf.data" --children --sort symbol --stdio -g none 2>/dev/null >"$work/perf.txt" || true
    grep -E '^ +[0-9.]+%' "$work/perf.txt" | grep -F '[.]' | grep -v -E '\[\.\] (0x)?[0-9a-f]+ +' |
      sed -n 1,20p || true
  fi
  stop_servers
done

slow() {  # name port
  local name="$1" port="$2" log="$work/slow-$1.log" probes="$work/probes-$1.txt"
  : >"$probes"
  : >"$log"
  # slowhttptest ends once the server has closed all its connections (the server closes
  # a head that is not in after 10 s): start it again until the time is up, so that
  # 256 slow connections press on the server for the whole time.
  local end=$(($(date +%s) + slow_seconds))
  (
    while [ "$(date +%s)" -lt "$end" ]; do
      slowhttptest -c 256 -H -i 10 -r 128 -t GET -x 24 -p 3 -l $((end - $(date +%s) + 1)) \
        -u "http://127.0.0.1:$port/page.html" >>"$log" 2>&1 || true
    done
  ) &
  local spid=$!
  pids+=("$spid")
  sleep 3  # let the slow connections build up
  while kill -0 "$spid" 2>/dev/null; do
    curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 20 \
      "http://127.0.0.1:$port/page.html" >>"$probes" || echo "000 20" >>"$probes"
    sleep 1
  done
  wait "$spid" 2>/dev/null || true
  python3 - "$name" "$probes" "$log" <<'PY'
import re, statistics, sys
name, path, log = sys.argv[1], sys.argv[2], sys.argv[3]
rows = [l.split() for l in open(path) if l.strip()]
ok = [float(t) for c, t in rows if c == "200"]
print(f"{name:7s} plain requests answered: {len(ok)}/{len(rows)}", end="")
if ok:
    print(f"; time median {statistics.median(ok)*1000:.1f} ms, max {max(ok)*1000:.1f} ms", end="")
text = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", open(log, errors="replace").read())
held = [int(n) for n in re.findall(r"connected:\s+(\d+)", text)]
if held:
    print(f"   (slow connections open at slowhttptest's status lines: median {statistics.median(held):.0f}, "
          f"min {min(held)}, max {max(held)})", end="")
print()
PY
}

if [ "$slow_seconds" != 0 ]; then
  start_servers 8
  echo
  echo "== slowhttptest: 256 slow-header connections for ${slow_seconds}s, one plain request a second, 8 workers each"
  echo "   load average before: $(load)"
  slow server "$ours_port"
  slow nginx "$nginx_port"
  echo "   load average after: $(load)"
  stop_servers
fi
