#!/usr/bin/env bash
# Builds the decoding benchmarks (release, -O2) and prints their table:
# medians of three repetitions, millions of samples per second, and the
# ratios the fast decoder is judged by. Extra arguments go to delta_bench
# (for example --benchmark_filter=w8/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDELTA_BUILD_TESTS=OFF -DDELTA_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel 2 --target delta_bench >/dev/null
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$build/bench/delta_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv "$@" >"$csv" 2>/dev/null
bash scripts/bench-table.sh "$csv"
