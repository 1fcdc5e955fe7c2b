#!/usr/bin/env bash
# Builds the project and opens the decoding workbench (Brannock).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target Brannock
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-workbench: built $build/workbench/Brannock, but there is no display to open it on" \
       "(set DISPLAY, or run it under xvfb-run)." >&2
  exit 2
fi
exec "$build/workbench/Brannock"
