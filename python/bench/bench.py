#!/usr/bin/env python3
"""Speed of the morvela package, printed as tables.

1. decode() of a long quiet buffer beside the codec core's own rate on the
   same bytes, measured in the same run by a small native program built from
   the same core (python/bench/core_rate.cpp, compiled here with g++ -O2 as
   the extension is).
2. decode_frames() of 64-byte frames: the cost per frame beside the core's,
   one thread against two, as a list of arrays and as one Frames object
   (as_arrays=False: one array of samples plus offsets), and the
   alternatives (a Python loop of decode(), a ThreadPoolExecutor over chunks
   of frames); beside them, the core alone on one thread and on two (the
   frames halved), which shows what the machine gives a second thread.
3. The numcodecs codec beside numcodecs' Delta followed by Zstd or Blosc:
   compression ratio and speed on quiet, noisy and mixed series.

Single-thread rates use the CPU time of the measuring thread (the machine
may be shared; CPU time is what the code costs). Thread comparisons use
wall-clock time, best of several repetitions, and for decode_frames also
the CPU time of two threads beside one's (what a second thread costs, which
a busy machine shows where its wall clock cannot).

    .venv/bin/python python/bench/bench.py [--quick] [--only decode,frames,codecs]
"""
from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

import morvela
from morvela._series import make_series

HERE = Path(__file__).resolve().parent
CORE = HERE.parent.parent / "codec" / "include"


def best_cpu(fn, repeat):
    """Best thread CPU time of fn() over repeat runs."""
    best = float("inf")
    for _ in range(repeat):
        start = time.thread_time()
        fn()
        best = min(best, time.thread_time() - start)
    return best


def best_walls(fns, repeat):
    """Best wall-clock time of each fn over repeat rounds, the fns taking
    turns within a round, so that a change of load on a shared machine
    weighs on each alike."""
    best = [float("inf")] * len(fns)
    for _ in range(repeat):
        for i, fn in enumerate(fns):
            start = time.perf_counter()
            fn()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def build_native(workdir: Path) -> Path:
    compiler = shutil.which("g++") or shutil.which("c++")
    if compiler is None:
        sys.exit("bench: g++ is needed to build the native timing program")
    exe = workdir / "core_rate"
    subprocess.run([compiler, "-std=c++20", "-O2", "-DNDEBUG", "-fPIC", "-fwrapv", "-Wall", "-Wextra", "-Wpedantic", "-I", str(CORE),
                    str(HERE / "core_rate.cpp"), "-o", str(exe), "-pthread"], check=True)
    return exe


def native(exe: Path, *args) -> tuple[int, float]:
    out = subprocess.run([str(exe), *map(str, args)], check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), float(out[1])


def table(header, rows):
    widths = [max(len(str(x)) for x in column) for column in zip(header, *rows)]
    line = lambda cells: "| " + " | ".join(str(c).rjust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    print()


def bench_decode(exe, workdir, quick):
    print("## decode() of a long quiet buffer vs the core (CPU time, best of runs)\n")
    rows = []
    n = 1_000_000 if quick else 4_000_000
    repeat = 5 if quick else 15
    for width in (8, 16, 32):
        x = make_series("quiet", n, 1, width)
        data = morvela.encode(x, width)
        path = workdir / f"long{width}.bin"
        path.write_bytes(data)
        samples, core_seconds = native(exe, "long", width, path, repeat)
        assert samples == n
        py_seconds = best_cpu(lambda: morvela.decode(data, width), repeat)
        core_rate, py_rate = n / core_seconds / 1e6, n / py_seconds / 1e6
        rows.append((width, len(data), n, f"{core_rate:.0f}", f"{py_rate:.0f}", f"{py_rate / core_rate:.2f}"))
    table(("width", "bytes", "samples", "core Msamples/s", "decode() Msamples/s", "decode / core"), rows)


def frames_of(width, count, size=64):
    """count frames of about `size` bytes of quiet samples."""
    x = make_series("quiet", 200 * count, 2, width)
    per = max(1, int(size * 8 / 2.9))
    frames = []
    for i in range(count):
        frames.append(morvela.encode(x[i * per:(i + 1) * per], width))
    return frames


def bench_frames(exe, workdir, quick):
    print("## decode_frames() of 64-byte frames\n")
    count = 20_000 if quick else 100_000
    repeat = 3 if quick else 7
    width = 16
    frames = frames_of(width, count)
    data = b"".join(frames)
    (workdir / "frames.bin").write_bytes(data)
    (workdir / "sizes.txt").write_text("\n".join(str(len(f)) for f in frames))
    samples, core_seconds = native(exe, "frames", width, workdir / "frames.bin", workdir / "sizes.txt", repeat)
    mean_size = len(data) / count
    print(f"{count} frames of {mean_size:.1f} bytes on average, {samples / count:.0f} samples each, width {width}\n")

    core_ns = core_seconds / count * 1e9
    one_cpu = best_cpu(lambda: morvela.decode_frames(frames, width, threads=1), repeat) / count * 1e9
    packed_cpu = best_cpu(lambda: morvela.decode_frames(frames, width, threads=1, as_arrays=False),
                          repeat) / count * 1e9
    loop_cpu = best_cpu(lambda: [morvela.decode(f, width) for f in frames], repeat) / count * 1e9
    rows = [("core alone (native loop)", f"{core_ns:.0f}", "0"),
            ("decode_frames, 1 thread: a list of arrays", f"{one_cpu:.0f}", f"{one_cpu - core_ns:.0f}"),
            ("decode_frames, 1 thread: Frames (as_arrays=False)", f"{packed_cpu:.0f}", f"{packed_cpu - core_ns:.0f}"),
            ("[decode(f) for f in frames]", f"{loop_cpu:.0f}", f"{loop_cpu - core_ns:.0f}")]
    table(("single thread (CPU time)", "ns per frame", "overhead per frame, ns"), rows)

    def pool_chunks(threads):
        with ThreadPoolExecutor(threads) as pool:
            step = (len(frames) + threads - 1) // threads
            parts = pool.map(lambda i: morvela.decode_frames(frames[i:i + step], width, threads=1),
                             range(0, len(frames), step))
            return [a for part in parts for a in part]

    def pool_each(threads):
        with ThreadPoolExecutor(threads) as pool:
            return list(pool.map(lambda f: morvela.decode(f, width), frames, chunksize=256))

    rows = []
    walls = {}
    for name, fn in [("decode_frames, Frames (as_arrays=False)",
                      lambda t: morvela.decode_frames(frames, width, threads=t, as_arrays=False)),
                     ("decode_frames, a list of arrays", lambda t: morvela.decode_frames(frames, width, threads=t)),
                     ("ThreadPoolExecutor, decode_frames per chunk", pool_chunks),
                     ("ThreadPoolExecutor, decode() per frame", pool_each)]:
        one, two = best_walls([lambda: fn(1), lambda: fn(2)], repeat)
        walls[name] = (one, two)
        rows.append((name, f"{one / count * 1e9:.0f}", f"{two / count * 1e9:.0f}", f"{one / two:.2f}"))
    # What the machine gives a second thread right now: the core alone,
    # the frames halved between two threads (no allocation, no Python).
    out = subprocess.run([str(exe), "pair", str(width), str(workdir / "frames.bin"), str(workdir / "sizes.txt"),
                          str(repeat)], check=True, capture_output=True, text=True).stdout.split()
    one, two = float(out[0]), float(out[1])
    rows.append(("core alone, frames halved (native, reference)", f"{one / count * 1e9:.0f}", f"{two / count * 1e9:.0f}",
                 f"{one / two:.2f}"))
    table(("wall clock", "1 thread, ns/frame", "2 threads, ns/frame", "speed-up"), rows)
    print(f"(usable cores: {len(os.sched_getaffinity(0))}, load average {os.getloadavg()[0]:.1f}; the reference "
          "row shows what a second thread of pure decoding gains on this machine at this time)\n")

    # On a machine whose cores are busy with other work, a second thread
    # gets no core of its own and the wall clock cannot show what it gains.
    # CPU time shows what the second thread costs: the work of both threads
    # beside the work of one, and how the calling thread (which also does
    # the serial parts: reading the inputs, making the result) and the other
    # shared it (the split follows which thread the machine lets run).
    rows = []
    for name, fn in [("decode_frames, Frames (as_arrays=False)",
                      lambda t: morvela.decode_frames(frames, width, threads=t, as_arrays=False)),
                     ("decode_frames, a list of arrays", lambda t: morvela.decode_frames(frames, width, threads=t))]:
        one = best_cpu(lambda: fn(1), repeat)
        both = calling = float("inf")
        for _ in range(repeat):
            start, start_all = time.thread_time(), time.process_time()
            fn(2)
            mine, total = time.thread_time() - start, time.process_time() - start_all
            if total < both:
                both, calling = total, mine
        rows.append((name, f"{one / count * 1e9:.0f}", f"{both / count * 1e9:.0f}", f"{both / one:.2f}",
                     f"{calling / count * 1e9:.0f}", f"{(both - calling) / count * 1e9:.0f}"))
    table(("CPU time, ns/frame", "1 thread", "2 threads: both", "both / 1 thread", "calling thread",
           "other thread"), rows)


def bench_codecs(quick):
    import numcodecs
    from numcodecs import Blosc, Delta, Zstd

    from numcodecs import blosc

    from morvela.codec import MorvelaDelta

    # Blosc would otherwise compress on threads of its own, whose time the
    # calling thread's CPU time does not show.
    blosc.use_threads = False
    blosc.set_nthreads(1)

    print("## numcodecs: MorvelaDelta beside Delta + Zstd and Delta + Blosc (CPU time, one thread each)\n")
    n = 250_000 if quick else 1_000_000
    repeat = 3 if quick else 5
    rows = []
    for width in (8, 16, 32):
        dtype = {8: "u1", 16: "i2", 32: "i4"}[width]
        chains = {
            "morvela_delta": [MorvelaDelta(dtype)],
            "delta+zstd(1)": [Delta(dtype), Zstd(level=1)],
            "delta+zstd(5)": [Delta(dtype), Zstd(level=5)],
            "delta+blosc(lz4,shuffle)": [Delta(dtype), Blosc(cname="lz4", clevel=5, shuffle=Blosc.SHUFFLE)],
            "delta+blosc(zstd,bitshuffle)": [Delta(dtype), Blosc(cname="zstd", clevel=5, shuffle=Blosc.BITSHUFFLE)],
        }
        for kind in ("quiet", "noisy", "mixed"):
            x = make_series(kind, n, 3, width)
            for name, chain in chains.items():
                def enc(x=x, chain=chain):
                    buf = x
                    for codec in chain:
                        buf = codec.encode(buf)
                    return buf

                encoded = enc()

                def dec(encoded=encoded, chain=chain):
                    buf = encoded
                    for codec in reversed(chain):
                        buf = codec.decode(buf)
                    return np.frombuffer(buf, dtype=dtype) if not isinstance(buf, np.ndarray) else buf.view(dtype)

                assert np.array_equal(dec(), x), name
                te = best_cpu(enc, repeat)
                td = best_cpu(dec, repeat)
                size = len(memoryview(encoded).cast("B"))
                rows.append((width, kind, name, f"{x.nbytes / size:.2f}", f"{size * 8 / n:.2f}",
                             f"{x.nbytes / te / 1e6:.0f}", f"{x.nbytes / td / 1e6:.0f}"))
    print(f"{n} samples a series; numcodecs {numcodecs.__version__}; MB/s of raw samples\n")
    table(("width", "series", "codec", "ratio", "bits/sample", "encode MB/s", "decode MB/s"), rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="smaller inputs, fewer repetitions")
    parser.add_argument("--only", default="decode,frames,codecs", help="comma-separated: decode, frames, codecs")
    args = parser.parse_args()
    parts = set(args.only.split(","))
    with tempfile.TemporaryDirectory() as tmp:
        workdir = Path(tmp)
        exe = build_native(workdir) if parts & {"decode", "frames"} else None
        if "decode" in parts:
            bench_decode(exe, workdir, args.quick)
        if "frames" in parts:
            bench_frames(exe, workdir, args.quick)
    if "codecs" in parts:
        bench_codecs(args.quick)


if __name__ == "__main__":
    main()
