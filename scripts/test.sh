#!/usr/bin/env bash
# Builds everything and runs every test. Used by CI as it stands.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
jobs=$(nproc)

echo "== build and test ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

echo "== benchmark smoke run ($build): every case decodes its series correctly; no timing is judged"
if [ -x "$build/bench/delta_bench" ]; then
  smoke=$("$build/bench/delta_bench" --benchmark_min_time=0.001 2>&1)
  if grep -q "ERROR OCCURRED" <<<"$smoke"; then
    grep "ERROR OCCURRED" <<<"$smoke" >&2
    exit 1
  fi
fi

echo "== windows builds: mingw-w64 32- and 64-bit, checks, 64-bit tests under wine64"
bash scripts/build-windows.sh
