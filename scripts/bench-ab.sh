#!/usr/bin/env bash
# Compares two builds of a benchmark program on a machine whose speed drifts:
# the two run by turns, ROUNDS times each, one repetition a turn, and each
# benchmark's best rate of each build is kept, so a slow spell weighs on both
# alike. Prints a Markdown table of the best samples/s of each and the ratio.
#
# usage: scripts/bench-ab.sh BEFORE AFTER [ROUNDS] [--benchmark_filter=...]
#   BEFORE, AFTER  two benchmark programs (for example two builds of
#                  delta_bench), or "PROGRAM ARG..." in one quoted word
#                  (morvela_library_bench with a library path);
#   ROUNDS         turns of each (default 5).
# Example: scripts/bench-ab.sh ../old/build-bench/bench/delta_bench \
#            build-bench/bench/delta_bench 5 --benchmark_filter='w8/.*/fast'
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
before=$1
after=$2
shift 2
rounds=5
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  rounds=$1
  shift
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 1; r <= rounds; r++)); do
  for side in before after; do
    # shellcheck disable=SC2086  # a side may be a program with its arguments
    ${!side} --benchmark_format=csv "$@" 2>/dev/null | sed "s/^/$side,/" >>"$out/all.csv"
  done
done
awk -F, '
  $2 ~ /^"?name"?$/ { for (i = 2; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
  {
    name = $2; gsub(/"/, "", name)
    rate = $col["samples/s"] + 0
    key = name
    if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    if (rate > best[$1 "," key]) best[$1 "," key] = rate
  }
  END {
    print "| benchmark | before Msamples/s | after Msamples/s | after / before |"
    print "|---|---:|---:|---:|"
    for (i = 1; i <= n; i++) {
      k = order[i]; b = best["before," k]; a = best["after," k]
      printf "| %s | %.0f | %.0f | %s |\n", k, b / 1e6, a / 1e6, (b > 0 ? sprintf("%.2f", a / b) : "")
    }
  }' "$out/all.csv"
