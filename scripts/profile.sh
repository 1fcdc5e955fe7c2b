#!/usr/bin/env bash
# Where the one-thread decoder's time goes, per sample, from callgrind
# (repeatable, unlike the rates of a shared machine): instructions, branches
# and mispredicted branches inside delta::fast::DecodeBits, for one pass over
# 1 Mi samples of each width and series. Builds delta_profile in the
# benchmarks tree (build-bench/, release at -O2). Needs valgrind.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v valgrind >/dev/null || { echo "profile: valgrind is not installed" >&2; exit 1; }
cmake --preset benchmarks >/dev/null
cmake --build build-bench --target delta_profile >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '| width | series | bytes/sample | instructions/sample | branches/sample | mispredicted/sample |\n'
printf '|---|---|---:|---:|---:|---:|\n'
for width in 8 16 32; do
  for series in quiet noisy mixed; do
    line=$(valgrind --tool=callgrind --branch-sim=yes --toggle-collect='*delta::fast::DecodeBits*' \
      --callgrind-out-file="$out/cg" build-bench/bench/delta_profile "$width" "$series" 2>/dev/null)
    read -r samples _ bytes _ <<<"$line"
    # summary: Ir Bc Bcm Bi Bim (conditional and indirect branches, and their misses)
    read -r _ ir bc bcm bi bim < <(grep '^summary:' "$out/cg")
    awk -v w="$width" -v s="$series" -v n="$samples" -v b="$bytes" -v ir="$ir" -v br=$((bc + bi)) -v miss=$((bcm + bim)) \
      'BEGIN { printf "| %s | %s | %.2f | %.1f | %.2f | %.3f |\n", w, s, b / n, ir / n, br / n, miss / n }'
  done
done
