#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build tree (preset fuzz,
# build-fuzz/), runs each once over its committed seeds, then fuzzes each for
# a bounded time.
#   FUZZ_SECONDS  time per target (default 60; 0 runs the seeds only)
# Every seed folder fuzz/corpus/NAME has its target fuzz_NAME: one missing
# fails the script. New inputs go to a temporary folder, never into the
# committed seeds; a finding is written to build-fuzz/findings/ and fails the
# script. docs/fuzzing.md tells how to run a long campaign.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

cmake --preset fuzz
cmake --build --preset fuzz --parallel "$jobs"
ctest --preset fuzz --parallel "$jobs"

[ "$seconds" -gt 0 ] || exit 0
shopt -s nullglob
corpora=(fuzz/corpus/*/)
[ ${#corpora[@]} -gt 0 ] || { echo "fuzz: no seed folder in fuzz/corpus/" >&2; exit 1; }
findings="$build/findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for seeds in "${corpora[@]}"; do
  seeds=${seeds%/}
  name=fuzz_$(basename "$seeds")
  target="$build/fuzz/$name"
  [ -x "$target" ] || { echo "fuzz: $target was not built (seeds in $seeds)" >&2; exit 1; }
  mkdir -p "$scratch/$name"
  echo "-- $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$scratch/$name" "$seeds" 2>"$scratch/$name.log" || { tail -n 60 "$scratch/$name.log"; exit 1; }
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "$scratch/$name.log" || true
done
