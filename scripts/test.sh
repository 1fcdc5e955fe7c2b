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

echo "== windows builds: mingw-w64 32- and 64-bit, checks, 64-bit tests under wine64"
bash scripts/build-windows.sh
