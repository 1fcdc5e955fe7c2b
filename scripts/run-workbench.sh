#!/usr/bin/env bash
# Builds the project and opens the decoding workbench.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
echo "run-workbench: the build is done; the workbench program is not part of the build yet."
