#!/usr/bin/env bash
# The tests of the codec core, the threads layer and the C libraries as
# 32-bit x86 Linux programs, linked statically and run under qemu-i386
# (preset linux-i386, build-i386/): the decoder's portable fast path and
# 32-bit sizes run here, as in the 32-bit Windows DLL, which nothing on this
# machine can run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

echo "== 32-bit Linux build and tests under qemu-i386 (preset linux-i386, build-i386/)"
command -v qemu-i386 >/dev/null ||
  { echo "test-i386: qemu-i386 not found (package qemu-user: bash scripts/setup.sh)" >&2; exit 1; }
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main() { return sizeof(void*) == 4 ? 0 : 1; }' >"$probe/probe.cpp"
g++ -m32 -static "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log" && qemu-i386 "$probe/probe" ||
  { cat "$probe/log" >&2; echo "test-i386: cannot build and run a static 32-bit program" \
    "(packages g++-multilib and qemu-user: bash scripts/setup.sh)" >&2; exit 1; }

cmake --preset linux-i386
cmake --build --preset linux-i386 --parallel "$jobs"
ctest --preset linux-i386 --parallel "$jobs"
