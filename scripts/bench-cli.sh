#!/usr/bin/env bash
# Measures the command-line tool (release build, -O2) and prints a table:
#   - decoding a file of hexadecimal frames (one a line) to ndjson and to csv,
#     on one thread and on all cores, against `xxd -r -p` turning the same
#     file into bytes (which does strictly less: no decoding, no formatting);
#   - `--input bin --format raw` on a long quiet 8-bit stream at three sizes,
#     in G samples/s, with the peak memory (max RSS) of each run: the time
#     should grow linearly and the memory stay flat;
#   - frames on 1 thread against 2 threads.
# Each figure is the run with the best wall time of REPEAT runs (default 3),
# with its CPU time (user + system) beside: on a machine shared with other
# work, wall times stretch while CPU times hold, so compare single-thread
# rows by CPU time and thread counts by wall time. Output goes to /dev/null.
# Inputs are written once into the build tree's bench-data/.
#   FRAMES   hexadecimal frames in the file (default 200000, about 48 MB)
#   SAMPLES  samples of the smallest binary stream (default 100000000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BENCH_CLI_BUILD_DIR:-build-bench-cli}
frames=${FRAMES:-200000}
samples=${SAMPLES:-100000000}
repeat=${REPEAT:-3}
for tool in xxd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-cli: $tool not found (packages xxd, time)" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDELTA_BUILD_TESTS=OFF -DDELTA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel 2 --target morvela cli_bench_data >/dev/null
morvela="$build/cli/morvela"
data="$build/bench-data"
mkdir -p "$data"
hex="$data/frames-$frames.hex"
[ -f "$hex" ] || "$build/bench/cli_bench_data" hex "$frames" "$hex"
sizes=("$samples" $((2 * samples)) $((4 * samples)))
for n in "${sizes[@]}"; do
  [ -f "$data/quiet-$n.bin" ] || "$build/bench/cli_bench_data" quiet "$n" "$data/quiet-$n.bin"
done

# best <command...>: of $repeat runs, the one with the best wall time, as
# "wall-seconds cpu-seconds max-RSS-kilobytes".
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
best() {
  local out=""
  for _ in $(seq "$repeat"); do
    local t
    /usr/bin/time -f "%e %U %S %M" -o "$timing" "$@" >/dev/null 2>/dev/null || true
    t=$(tail -n 1 "$timing" | awk '{ printf "%s %.2f %s", $1, $2 + $3, $4 }')
    if [ -z "$out" ] || awk -v a="${t%% *}" -v b="${out%% *}" 'BEGIN { exit !(a < b) }'; then out=$t; fi
  done
  echo "$out"
}
mb() { awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", bytes / 1e6 }'; }

hex_mb=$(mb "$hex")
echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
echo "input: $hex_mb MB of hexadecimal text, $frames frames of 64 to 192 bytes (quiet, noisy, mixed 8-bit series)"
echo
echo "| work | threads | wall s | CPU s | MB/s (wall) | MB/s (CPU) | max RSS MB | xxd time / this (wall) | (CPU) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
read -r xxd_w xxd_c xxd_kb < <(best xxd -r -p "$hex")
row() {  # label threads wall cpu kb
  awk -v l="$1" -v th="$2" -v w="$3" -v c="$4" -v kb="$5" -v mb="$hex_mb" -v xw="$xxd_w" -v xc="$xxd_c" \
    'function r(a, b) { return b > 0 ? sprintf("%.0f", a / b) : "-" }
     function q(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
     BEGIN { printf "| %s | %s | %.2f | %.2f | %s | %s | %.1f | %s | %s |\n", l, th, w, c, r(mb, w), r(mb, c), kb / 1000, q(xw, w), q(xc, c) }'
}
row "xxd -r -p (bytes only)" 1 "$xxd_w" "$xxd_c" "$xxd_kb"
for format in ndjson csv; do
  for threads in 1 0; do
    read -r w c kb < <(best "$morvela" decode -w 8 -f "$format" -j "$threads" "$hex")
    row "morvela decode -f $format" "$([ "$threads" = 0 ] && nproc || echo 1)" "$w" "$c" "$kb"
  done
done
echo
echo "| work | samples | stream MB | wall s | CPU s | G samples/s (wall) | G samples/s (CPU) | max RSS MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  read -r w c kb < <(best "$morvela" decode -w 8 --input bin -f raw "$data/quiet-$n.bin")
  awk -v n="$n" -v w="$w" -v c="$c" -v kb="$kb" -v m="$(mb "$data/quiet-$n.bin")" \
    'function g(s) { return s > 0 ? sprintf("%.2f", n / s / 1e9) : "-" }
     BEGIN { printf "| decode --input bin -f raw (quiet, 8 bits) | %d | %s | %.2f | %.2f | %s | %s | %.1f |\n", n, m, w, c, g(w), g(c), kb / 1000 }'
done
echo
echo "| frames (ndjson) | wall s | CPU s | speed-up (wall) |"
echo "|---|---:|---:|---:|"
read -r w1 c1 _ < <(best "$morvela" decode -w 8 -f ndjson -j 1 "$hex")
read -r w2 c2 _ < <(best "$morvela" decode -w 8 -f ndjson -j 2 "$hex")
awk -v a="$w1" -v ac="$c1" -v b="$w2" -v bc="$c2" \
  'BEGIN { printf "| 1 thread | %.2f | %.2f | 1.00 |\n| 2 threads | %.2f | %.2f | %.2f |\n", a, ac, b, bc, a / b }'
