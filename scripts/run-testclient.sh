#!/usr/bin/env bash
# Builds the project and opens the library test client (Oskin), which loads
# libMorvela.so from its own directory.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target Oskin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-testclient: built $build/library/Oskin, but there is no display to open it on" \
       "(set DISPLAY, or run it under xvfb-run)." >&2
  exit 2
fi
exec "$build/library/Oskin"
