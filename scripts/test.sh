#!/usr/bin/env bash
# Builds everything and runs every test: what CI runs (.ci/run). Each build
# tree is a preset of CMakePresets.json. Every stage either runs its tests or
# fails saying why: ctest refuses a tree without tests, and a stage whose
# program or targets are missing stops the run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

native() {
  echo "== native build and tests (preset default, build/)"
  cmake --preset default
  cmake --build --preset default --parallel "$jobs"
  ctest --preset default --parallel "$jobs"
}

# One short run of a benchmark program: it must run a case matching
# PATTERN and report no error (each case checks what it decodes).
smoke_run() {
  local bench=$1 pattern=$2 smoke
  [ -x "$bench" ] || { echo "test: $bench is missing: the default preset builds the benchmarks" >&2; return 1; }
  smoke=$("$bench" --benchmark_min_time=0.001 2>&1) || { echo "$smoke" >&2; return 1; }
  if grep -q "ERROR OCCURRED" <<<"$smoke"; then
    grep "ERROR OCCURRED" <<<"$smoke" >&2
    return 1
  fi
  grep -q "$pattern" <<<"$smoke" || { echo "$smoke" >&2; echo "test: $bench ran no case" >&2; return 1; }
}

benchmark_smoke() {
  echo "== benchmark smoke run (build/): every case decodes its series correctly; no timing is judged"
  smoke_run build/bench/delta_bench "/fast" || return 1
  # Frames and long calls through the Morvela library loaded at run time:
  # every call must decode its frame whole.
  if [ -x build/bench/morvela_library_bench ]; then
    smoke_run build/bench/morvela_library_bench "/frames" || return 1
  fi
  # The lookup loop on several cursors: it runs, whatever its rates.
  smoke_run build/bench/chains_bench "/chains2" || return 1
  # The profiling driver (scripts/profile.sh) checks its own decoding.
  local width series
  for width in 8 16 32; do
    for series in quiet noisy mixed; do
      build/bench/delta_profile "$width" "$series" 20000 >/dev/null || { echo "test: delta_profile $width $series failed" >&2; return 1; }
    done
  done
}

# The whole test suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding fails its test (what the tree
# leaves out and suppresses: the sanitizers test preset).
sanitizers() {
  echo "== sanitizer build and tests (preset sanitizers, build-asan/)"
  cmake --preset sanitizers
  cmake --build --preset sanitizers --parallel "$jobs"
  ctest --preset sanitizers --parallel "$jobs"
}

# Runs one stage and prints how long it took; the summary at the end lists
# every stage's time.
durations=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local took=$((SECONDS - start))
  durations+=("$(printf '%-14s %4d s' "$name" "$took")")
  echo "== stage $name: ${took} s"
}

stage native native
stage bench-smoke benchmark_smoke
stage python bash scripts/test-python.sh      # the Python package in .venv: build, install, pytest
stage windows bash scripts/build-windows.sh   # mingw-w64 32- and 64-bit, checks, 64-bit tests under wine64
stage sanitizers sanitizers
stage tsan bash scripts/test-reentrant-tsan.sh  # the thread tests under ThreadSanitizer
stage i386 bash scripts/test-i386.sh          # the core's and the library's tests as 32-bit programs under qemu-i386
stage fuzz bash scripts/fuzz.sh               # every fuzz target over its seeds, then FUZZ_SECONDS (default 60) each
stage web bash scripts/test-web.sh            # browser workbench: unit tests on the WebAssembly core, end to end in chromium
stage sql bash scripts/test-sql.sh            # the PostgreSQL extension installed and tested against a real PostgreSQL 15 server

echo "== stage times"
printf '%s\n' "${durations[@]}"
