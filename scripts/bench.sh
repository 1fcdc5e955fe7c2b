#!/usr/bin/env bash
# Builds the decoding benchmarks (preset benchmarks: release at -O2, in
# build-bench/) and prints their table: medians of three repetitions,
# millions of samples per second, and the ratios the fast decoder is judged
# by. Extra arguments go to delta_bench (for example --benchmark_filter=w8/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset benchmarks >/dev/null
cmake --build --preset benchmarks --parallel 2 >/dev/null
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
build-bench/bench/delta_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv "$@" >"$csv" 2>/dev/null
bash scripts/bench-table.sh "$csv"
