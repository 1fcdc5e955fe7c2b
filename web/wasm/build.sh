#!/usr/bin/env bash
# Builds the codec core as a WebAssembly module: clang's wasm32 target,
# wasm-ld, no C or C++ library linked (the core needs none; the binding
# defines the memory routines). Usage: build.sh OUTPUT.wasm
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: build.sh OUTPUT.wasm}
mkdir -p "$(dirname "$out")"

resource=$(clang++ -print-resource-dir)
# Only the wasm32 C++ and C headers (Debian's libc++-14-dev-wasm32 and
# wasi-libc) and the compiler's own: never the host's.
# A release build: NDEBUG leaves out the core's debug assertions (no C library
# here to report them).
clang++ --target=wasm32-wasi -std=c++20 -O2 -DNDEBUG -nostdinc -nostdlib \
  -isystem /usr/include/wasm32-wasi/c++/v1 -isystem "$resource/include" -isystem /usr/include/wasm32-wasi \
  -fno-exceptions -fno-rtti -mbulk-memory -mnontrapping-fptoint \
  -Wall -Wextra -Wpedantic -Werror \
  -I "$root/codec/include" -I "$root/frame/include" \
  -Wl,--no-entry -Wl,--strip-all -Wl,-z,stack-size=262144 \
  "$here/binding.cpp" -o "$out"
echo "wasm: $out ($(stat -c %s "$out") bytes)"
