#!/usr/bin/env bash
# Cross-builds the Windows files with mingw-w64: a 32-bit tree and a 64-bit
# tree from the same sources (decoder, the libraries Morvela.dll and
# morvela_codec.dll, loading and windowing layers, the programs and their
# tests). Each tree's ctest then runs its checks: the
# built files are inspected on this machine in both trees, and the 64-bit
# programs and tests run under wine64, the windowed ones on a virtual X
# display (Xvfb) in a Wine virtual desktop. Nothing 32-bit Windows can run
# here, so the 32-bit tree is inspected only (its code runs as 32-bit Linux
# programs under qemu-i386: scripts/test-i386.sh).
#
# Trees: the presets windows-32 (build-win32/) and windows-64 (build-win64/).
# The 64-bit tree has a Wine prefix of its own inside it, and the end-to-end
# sessions leave their screenshots in its screenshots/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

wine64=$(command -v wine64 || true)
[ -n "$wine64" ] || wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || { echo "build-windows: wine64 not found (package wine64)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "build-windows: xvfb-run not found (package xvfb)" >&2; exit 1; }

echo "== windows: 32-bit build (preset windows-32, build-win32/)"
cmake --preset windows-32
cmake --build --preset windows-32 --parallel "$jobs"
echo "== windows: 32-bit checks (inspected, not run)"
ctest --preset windows-32 --parallel "$jobs"

echo "== windows: 64-bit build (preset windows-64, build-win64/)"
cmake --preset windows-64
cmake --build --preset windows-64 --parallel "$jobs"

# The tree's own Wine prefix, the one the toolchain's test emulator uses.
export WINEPREFIX="$PWD/build-win64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Stop this prefix's wineserver however the script ends, so that no Wine
# process outlives the build.
trap '"$(dirname "$wine64")/wineserver" -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== windows: creating the Wine prefix"
  "$wine64" wineboot --init >/dev/null 2>&1
fi
# Wine's own fonts (MS Sans Serif, the caption buttons' Marlett...) into the
# prefix's font folder, where the programs find them as on Windows.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/sserife.fon" ]; then
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/* "$fonts/"
fi
echo "== windows: 64-bit checks and tests under wine64 (windows on Xvfb)"
rm -rf build-win64/screenshots
# One Wine server for the whole run, with Wine's desktop process started once:
# test programs then start in well under a second each.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -e
  # A server left by the prefix creation lingers for a few seconds; a second
  # persistent one cannot start beside it, so wait for it to end first.
  "$1" -w
  "$1" -p
  "$2" wineboot >/dev/null 2>&1
  # A start that Wine fails outright is tried again by the test emulator
  # (cmake/toolchains/wine-run.sh); a case that fails is never run again.
  ctest --preset windows-64 --parallel "$3"
' run-tests "$(dirname "$wine64")/wineserver" "$wine64" "$jobs"
# Wine keeps running in the background until its server is stopped.
"$(dirname "$wine64")/wineserver" -k 2>/dev/null || true
echo "== windows: screenshots"
ls -l build-win64/screenshots
