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

# The whole test suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding fails its test. The installed-package
# checks (Morvela's and morvela_codec's) are left out: each builds a host
# outside this tree, without the sanitizer runtime, which cannot load the
# sanitized library, and they check packaging, not memory. Leaks inside system
# libraries are suppressed by scripts/lsan-suppressions.txt.
echo "== sanitizer build and test (build-asan)"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDELTA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize"
cmake --build build-asan --parallel "$jobs"
UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan-suppressions.txt" \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" \
  --exclude-regex '^morvela(_codec)?_installed_package$'

bash scripts/test-reentrant-tsan.sh

# Every fuzz target over its seeds, then FUZZ_SECONDS (default 60) of fuzzing each.
echo "== fuzz targets (build-fuzz)"
bash scripts/fuzz.sh
