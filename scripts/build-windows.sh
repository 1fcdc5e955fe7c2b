#!/usr/bin/env bash
# Cross-builds the Windows files with mingw-w64: a 32-bit tree and a 64-bit
# tree from the same sources (decoder, the libraries Morvela.dll and
# morvela_codec.dll, loading and windowing layers, the programs and their
# tests). Each tree's ctest then runs its checks: the
# built files are inspected on this machine in both trees, and the 64-bit
# programs and tests run under wine64, the windowed ones on a virtual X
# display (Xvfb) in a Wine virtual desktop. Nothing 32-bit can run here, so
# the 32-bit tree is inspected only.
#
# Trees: ${WIN_BUILD_PREFIX:-build-win}32 and ...64 (default build-win32/,
# build-win64/). Each 64-bit tree has a Wine prefix of its own inside it, and
# the end-to-end sessions leave their screenshots in its screenshots/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
prefix=${WIN_BUILD_PREFIX:-build-win}
jobs=${JOBS:-2}

wine64=$(command -v wine64 || true)
[ -n "$wine64" ] || wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || { echo "build-windows: wine64 not found (package wine64)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "build-windows: xvfb-run not found (package xvfb)" >&2; exit 1; }

configure_and_build() {  # <tree> <toolchain>
  local toolchain=()  # a tree keeps the toolchain it was first configured with
  [ -f "$1/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$2.cmake")
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}"
  cmake --build "$1" --parallel "$jobs"
}

echo "== windows: 32-bit build ($prefix"32")"
configure_and_build "$prefix"32 mingw-w64-i686
echo "== windows: 32-bit checks (inspected, not run)"
ctest --test-dir "$prefix"32 --output-on-failure --parallel "$jobs" --no-tests=error

echo "== windows: 64-bit build ($prefix"64")"
configure_and_build "$prefix"64 mingw-w64-x86_64

# The tree's own Wine prefix, the one the toolchain's test emulator uses.
export WINEPREFIX="$PWD/$prefix"64/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
rm -rf "$prefix"64/screenshots
# One Wine server for the whole run, with Wine's desktop process started once:
# test programs then start in well under a second each.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -e
  # A server left by the prefix creation lingers for a few seconds; a second
  # persistent one cannot start beside it, so wait for it to end first.
  "$1" -w
  "$1" -p
  "$2" wineboot >/dev/null 2>&1
  # Wine now and then fails to launch a program at all (it exits at once with
  # no output); a case that fails is run again, up to three times in all.
  ctest --test-dir "$3" --output-on-failure --parallel "$4" --no-tests=error --repeat until-pass:3
' run-tests "$(dirname "$wine64")/wineserver" "$wine64" "$prefix"64 "$jobs"
# Wine keeps running in the background until its server is stopped.
"$(dirname "$wine64")/wineserver" -k 2>/dev/null || true
echo "== windows: screenshots"
ls -l "$prefix"64/screenshots
