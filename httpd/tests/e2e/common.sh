# Shared by the end-to-end test, the browser test and scripts/look-pages.sh: a
# temporary world for the test host (configuration store, HTML root with fixtures,
# virtual roots, a seeded engine) and the host started on a free loopback port.
#
#   e2e_setup HOST_BINARY SOURCE_HTML_FOLDER   sets E2E_WORK, E2E_PORT, E2E_PID, E2E_BASE
#   e2e_stop                                   stops the host within its bound (0/1)
#   fail TEXT / e2e_finish WHAT                counts a failed check / ends with the verdict
# The caller traps EXIT to e2e_cleanup.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

e2e_finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1 passed"
  exit 0
}

e2e_cleanup() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill -KILL "$E2E_PID" 2>/dev/null || true
    wait "$E2E_PID" 2>/dev/null || true
  fi
  [ -n "${E2E_WORK:-}" ] && rm -rf "$E2E_WORK"
  return 0
}

e2e_setup() {
  local host="$1" html_src="$2"
  E2E_WORK="$(mktemp -d)"
  local w="$E2E_WORK"
  mkdir -p "$w/html/sub" "$w/html/img" "$w/media" "$w/rec" "$w/outside" "$w/log"
  # The HTML root: the pages' static files, the built-in picons and a few fixtures.
  cp -r "$html_src/Graphics" "$w/html/"
  cp "$html_src/qel.css" "$w/html/"
  cp "$html_src"/img/*.picon.jpg "$w/html/img/"
  printf '<HTML><BODY>static page</BODY></HTML>\n' >"$w/html/page.html"
  printf 'first\n' >"$w/html/sub/a.txt"
  printf 'second\n' >"$w/html/sub/b.txt"
  # Virtual roots: a media folder with a clip and its picon, the record drive, and a
  # folder outside every root that nothing may reach.
  printf 'movie bytes\n' >"$w/media/clip one.mov"
  cp "$html_src/img/test.picon.jpg" "$w/media/clip one.picon.jpg"
  printf 'take\n' >"$w/rec/take.mov"
  printf 'outside-secret\n' >"$w/outside/secret.txt"
  cp "$html_src/img/film.picon.jpg" "$w/outside/secret.picon.jpg"
  # The preview picture the host's hook answers.
  cp "$html_src/img/vtr_tc.picon.jpg" "$w/preview.jpg"

  export ORLIVEX_CONFIG="$w/store.txt" ORLIVEX_LOG_DIR="$w/log"
  "$host" --free-port \
    --config 'QEL\NetServer' HTTPPath "$w/html" \
    --config 'QEL\NetServer\FileDirs' Media "$w/media" \
    --config 'QEL\Internal0' Dir "$w/rec" \
    --seed-clip 0 ALPHA 0 100 "$w/media/clip one.mov" \
    --seed-clip 0 BETA 100 250 "" \
    --seed-clip 0 GAMMA 250 300 "$w/media/none.mov" \
    --seed-edit 0 0 0 100 "$w/media/clip one.mov" \
    --seed-edit 0 100 0 150 "$w/rec/take.mov" \
    --seek 0 40 \
    --seed-error 7 "DiskSlow" \
    --preview "${E2E_PREVIEW:-$w/preview.jpg}" \
    >"$w/host.out" 2>"$w/host.err" &
  E2E_PID=$!
  E2E_PORT=""
  for _ in $(seq 1 200); do
    E2E_PORT="$(sed -n 's/^qelhttpd_host: port \([0-9]*\)$/\1/p' "$w/host.out")"
    if [ -n "$E2E_PORT" ] && curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$E2E_PORT/page.html"; then
      E2E_BASE="http://127.0.0.1:$E2E_PORT"
      return 0
    fi
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "the test host did not come up:" >&2
  cat "$w/host.out" "$w/host.err" >&2
  return 1
}

# Stops the host by SIGTERM and waits for it at most 10 s: 0 when it stopped in time.
e2e_stop() {
  kill -TERM "$E2E_PID" 2>/dev/null || return 1
  for _ in $(seq 1 200); do
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
      wait "$E2E_PID" 2>/dev/null
      E2E_PID=""
      return 0
    fi
    sleep 0.05
  done
  return 1
}
