#!/usr/bin/env bash
# Builds one program in the native tree (preset default, build/) and opens it:
#   run.sh workbench    the decoding workbench (Brannock)
#   run.sh testclient   the library test client (Oskin), which loads
#                       libMorvela.so from its own directory
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
case ${1:-} in
  workbench) target=Brannock file=build/workbench/Brannock ;;
  testclient) target=Oskin file=build/library/Oskin ;;
  *) echo "usage: run.sh workbench | testclient" >&2; exit 2 ;;
esac
cmake --preset default
cmake --build --preset default --parallel "$(nproc)" --target "$target"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: built $file, but there is no display to open it on (set DISPLAY, or run it under xvfb-run)." >&2
  exit 2
fi
exec "$file"
