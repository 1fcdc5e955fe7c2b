#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build tree, runs each once over its
# committed seeds, then fuzzes each for a bounded time.
#   FUZZ_SECONDS  time per target (default 60; 0 runs the seeds only)
#   FUZZ_BUILD_DIR  build tree (default build-fuzz)
# New inputs go to a temporary folder, never into the committed seeds; a
# finding is written to $FUZZ_BUILD_DIR/findings/ and fails the script.
# docs/fuzzing.md tells how to run a long campaign.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DDELTA_BUILD_FUZZERS=ON -DDELTA_BUILD_TESTS=OFF -DDELTA_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target fuzzers --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure

[ "$seconds" -gt 0 ] || exit 0
findings="$build/findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$scratch/$name"
  echo "-- $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$scratch/$name" "$seeds" 2>"$scratch/$name.log" || { tail -n 60 "$scratch/$name.log"; exit 1; }
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "$scratch/$name.log" || true
done
