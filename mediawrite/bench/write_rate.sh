#!/usr/bin/env bash
# Sustained write rate of 1920x1080 v210 frames through ymmw against dd writing the same
# number of bytes to the same disk, each synced before its clock stops.
#
#   mediawrite/bench/write_rate.sh [frames] [folder on the disk to measure] [runs]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
frames="${1:-300}"
dir="${2:-$root/build/bench-data}"
runs="${3:-3}"
build="${ORLIVEX_BENCH_BUILD_DIR:-$root/build/bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLIVEX_SANITIZE=OFF -DORLIVEX_TESTS=OFF \
  -DORLIVEX_BENCH=ON >/dev/null
cmake --build "$build" --target ymmw_bench >/dev/null

mkdir -p "$dir"
target="$dir/ymmw_bench.oxm"
copy="$dir/dd_bench.bin"
trap 'rm -f "$target" "$copy"' EXIT

best_ymmw=0
best_dd=0
for run in $(seq 1 "$runs"); do
  line="$("$build/bin/ymmw_bench" "$target" "$frames")"
  bytes="$(sed -E 's/.* bytes=([0-9]+).*/\1/' <<<"$line")"
  ymmw_s="$(sed -E 's/.* seconds=([0-9.]+).*/\1/' <<<"$line")"
  rm -f "$target"

  start="$(date +%s.%N)"
  dd if=/dev/zero of="$copy" bs=4M count="$bytes" iflag=count_bytes conv=fsync status=none
  end="$(date +%s.%N)"
  rm -f "$copy"
  dd_s="$(echo "$end - $start" | bc -l)"

  ymmw_rate="$(echo "$bytes / $ymmw_s / 1000000" | bc -l)"
  dd_rate="$(echo "$bytes / $dd_s / 1000000" | bc -l)"
  printf 'run %d: %d bytes (%d frames)  ymmw %.3f s = %.1f MB/s (%.1f fps)  dd %.3f s = %.1f MB/s\n' \
    "$run" "$bytes" "$frames" "$ymmw_s" "$ymmw_rate" "$(echo "$frames / $ymmw_s" | bc -l)" "$dd_s" "$dd_rate"
  best_ymmw="$(echo "if ($ymmw_rate > $best_ymmw) $ymmw_rate else $best_ymmw" | bc -l)"
  best_dd="$(echo "if ($dd_rate > $best_dd) $dd_rate else $best_dd" | bc -l)"
done
printf 'best: ymmw %.1f MB/s, dd %.1f MB/s, ymmw/dd = %.2f\n' "$best_ymmw" "$best_dd" \
  "$(echo "$best_ymmw / $best_dd" | bc -l)"
