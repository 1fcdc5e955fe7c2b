#!/usr/bin/env bash
# The reentrant codec library's tests under ThreadSanitizer: separate decoders
# and encoders used from two threads at once must share nothing, and frames
# decoded on any number of threads; and the threads layer's own tests (chunks
# handed from thread to thread, many frames at once, the ordered pool). Only
# the library, the codec core's and the threads layer's tests and their
# programs are built (tree build-tsan/); the whole suite runs under
# AddressSanitizer in test.sh's sanitizer stage.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${TSAN_BUILD_DIR:-build-tsan}
jobs=$(nproc)
echo "== thread sanitizer: the reentrant codec library from several threads ($build)"
tsan="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDELTA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan"
cmake --build "$build" --parallel "$jobs" --target morvela_codec_tests codec_tests threads_tests
# A race report ends the program with a failure status (ThreadSanitizer's exit code 66).
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --no-tests=error --tests-regex '^(Codec|Threads\.)'
