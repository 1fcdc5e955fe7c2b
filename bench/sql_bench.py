"""The SQL benchmark's driver (run by scripts/bench-sql.sh inside pg_virtualenv,
with the project's Python package importable): prints a table of decoding
rates through PostgreSQL, through Python, through SQLite and through the C
library's plain loop, on 64-byte frames of 16-bit samples.

    python bench/sql_bench.py --sqlite-extension PATH --frames-loop PATH [--rows N] [--sqlite-rows N]
"""

import argparse
import os
import random
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

import morvela
import psycopg2

WIDTH = 16
FRAME_BYTES = 64


def frame_pool(count, seed=1):
    """`count` different frames of exactly 64 bytes, each ok: a device's walk
    of small steps and jumps, cut to fit, topped up with repeated samples
    (2-bit codes) until the last byte is reached."""
    rng = random.Random(seed)
    pool = []
    while len(pool) < count:
        value, series = rng.randint(-2000, 2000), []
        while len(morvela.encode(series, WIDTH)) <= FRAME_BYTES:
            value += rng.randint(-20, 20) if rng.random() < 0.9 else rng.randint(-3000, 3000)
            value = max(-32768, min(32767, value))
            series.append(value)
        series.pop()
        while len(morvela.encode(series, WIDTH)) < FRAME_BYTES:
            series.append(series[-1] if series else 0)
        frame = bytes(morvela.encode(series, WIDTH))
        if len(frame) == FRAME_BYTES:
            pool.append(frame)
    return pool


def best_of(runs, action):
    best, result = None, None
    for _ in range(runs):
        start = time.perf_counter()
        result = action()
        took = time.perf_counter() - start
        best = took if best is None or took < best else best
    return best, result


def postgres(pool, rows):
    db = psycopg2.connect("")
    db.autocommit = True
    cur = db.cursor()
    cur.execute("DROP DATABASE IF EXISTS morvela_bench")
    cur.execute("CREATE DATABASE morvela_bench")
    db.close()
    db = psycopg2.connect(dbname="morvela_bench")
    db.autocommit = True
    cur = db.cursor()
    cur.execute("CREATE EXTENSION morvela")
    cur.execute("CREATE TABLE pool (id int, frame bytea)")
    cur.executemany("INSERT INTO pool VALUES (%s, %s)", [(i, psycopg2.Binary(f)) for i, f in enumerate(pool)])
    cur.execute("CREATE TABLE frames (id int, device int, frame bytea)")
    cur.execute("INSERT INTO frames SELECT g, g %% 100, p.frame FROM generate_series(0, %s) AS g "
                "JOIN pool AS p ON p.id = g %% %s", (rows - 1, len(pool)))
    cur.execute("VACUUM ANALYZE frames")
    query = "SELECT sum(cardinality(morvela_decode(frame, 16))) FROM frames"

    def run(sql):
        cur.execute(sql)
        return cur.fetchone()[0]

    for setting in ("parallel_setup_cost = 0", "parallel_tuple_cost = 0", "min_parallel_table_scan_size = 0"):
        cur.execute("SET " + setting)
    results = {}
    for workers in (0, 2):
        cur.execute(f"SET max_parallel_workers_per_gather = {workers}")
        cur.execute("EXPLAIN " + query)
        plan = " ".join(r[0] for r in cur.fetchall())
        assert ("Gather" in plan) == (workers > 0), plan
        run(query)  # warm the buffers
        results[workers] = best_of(3, lambda: run(query))
    samples = results[0][1]
    assert results[2][1] == samples

    # The same rows fetched into Python and decoded by the package.
    def fetch():
        cur.execute("SELECT frame FROM frames")
        return cur.fetchall()

    fetch_time, fetched = best_of(2, fetch)
    frames = [bytes(r[0]) for r in fetched]
    del fetched
    decode_time, total = best_of(2, lambda: sum(len(morvela.decode(f, WIDTH)) for f in frames))
    assert total == samples
    batch_time, arrays = best_of(2, lambda: morvela.decode_frames(frames, WIDTH, threads=1))
    assert sum(len(a) for a in arrays) == samples
    db.close()
    return {"rows": rows, "samples": samples, "sql0": results[0][0], "sql2": results[2][0],
            "fetch": fetch_time, "decode": decode_time, "batch": batch_time}


def sqlite(pool, rows, extension, frames_loop):
    frames = [pool[i % len(pool)] for i in range(rows)]
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(extension)
    db.execute("CREATE TABLE frames (id INTEGER PRIMARY KEY, frame BLOB)")
    db.executemany("INSERT INTO frames (frame) VALUES (?)", ((f,) for f in frames))

    def run(sql):
        return db.execute(sql).fetchone()

    samples_time, (total, count) = best_of(
        3, lambda: run("SELECT sum(value), count(*) FROM frames, morvela_samples(frames.frame, 16)"))
    decode_time, (json_count,) = best_of(
        3, lambda: run("SELECT sum(json_array_length(morvela_decode(frame, 16))) FROM frames"))
    assert json_count == count
    with tempfile.NamedTemporaryFile(suffix=".frames", delete=False) as out:
        for f in frames:
            out.write(struct.pack("<I", len(f)) + f)
        path = out.name
    try:
        line = subprocess.run([frames_loop, path, str(WIDTH), "5"], check=True, capture_output=True,
                              text=True).stdout.split()
    finally:
        os.unlink(path)
    loop_frames, loop_samples, loop_sum, loop_time = int(line[0]), int(line[1]), int(line[2]), float(line[3])
    assert (loop_frames, loop_samples, loop_sum) == (rows, count, total)
    return {"rows": rows, "samples": count, "vtab": samples_time, "json": decode_time, "loop": loop_time,
            "series": series_floor(count)}


def series_floor(count):
    """The time SQLite takes to produce and sum `count` rows from its own
    simplest table-valued function, generate_series (built into the sqlite3
    shell): what any function that yields one row a sample costs at least.
    None when the shell is not there."""
    query = f"SELECT sum(value) FROM generate_series(1, {count});\n"
    try:
        out = subprocess.run(["sqlite3", ":memory:"], input=".timer on\n" + query * 3, check=True,
                             capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    times = [float(line.split()[3]) for line in out.splitlines() if line.startswith("Run Time: real")]
    return min(times) if times else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sqlite-extension", required=True)
    parser.add_argument("--frames-loop", required=True)
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--sqlite-rows", type=int, default=100_000)
    args = parser.parse_args()

    pool = frame_pool(1000)
    print(f"frames: {len(pool)} different ones of {FRAME_BYTES} bytes, 16-bit samples, cycled", flush=True)
    pg = postgres(pool, args.rows)
    lite = sqlite(pool, args.sqlite_rows, args.sqlite_extension, args.frames_loop)

    def rate(frames, seconds):
        return f"{frames / seconds / 1e6:.2f} M frames/s"

    per_frame = pg["samples"] / pg["rows"]
    print(f"\nPostgreSQL 15: {pg['rows']:,} frames ({per_frame:.1f} samples a frame on average)\n")
    print("| path | time | rate |")
    print("|---|---|---|")
    print(f"| `SELECT sum(cardinality(morvela_decode(frame, 16)))`, no parallel worker | {pg['sql0']:.2f} s | "
          f"{rate(pg['rows'], pg['sql0'])} |")
    print(f"| the same, 2 parallel workers | {pg['sql2']:.2f} s | {rate(pg['rows'], pg['sql2'])} |")
    python_loop = pg["fetch"] + pg["decode"]
    python_batch = pg["fetch"] + pg["batch"]
    print(f"| Python: fetch the rows (psycopg2), then `morvela.decode` each | {python_loop:.2f} s "
          f"({pg['fetch']:.2f} + {pg['decode']:.2f}) | {rate(pg['rows'], python_loop)} |")
    print(f"| Python: fetch the rows, then `morvela.decode_frames(..., threads=1)` | {python_batch:.2f} s "
          f"({pg['fetch']:.2f} + {pg['batch']:.2f}) | {rate(pg['rows'], python_batch)} |")
    print(f"\nSQL path / fastest Python path: {min(python_loop, python_batch) / pg['sql0']:.2f}x as fast; "
          f"2 workers / no worker: {pg['sql0'] / pg['sql2']:.2f}x")

    print(f"\nSQLite {sqlite3.sqlite_version}: {lite['rows']:,} frames, {lite['samples']:,} samples\n")
    print("| path | time | rate |")
    print("|---|---|---|")
    print(f"| `SELECT sum(value) FROM frames, morvela_samples(frames.frame, 16)` | {lite['vtab']:.3f} s | "
          f"{rate(lite['rows'], lite['vtab'])}, {lite['samples'] / lite['vtab'] / 1e6:.1f} M rows/s |")
    print(f"| `SELECT sum(json_array_length(morvela_decode(frame, 16)))` | {lite['json']:.3f} s | "
          f"{rate(lite['rows'], lite['json'])} |")
    print(f"| C library, `morvela_frame_decode` in a loop (sql_frames_loop) | {lite['loop']:.3f} s | "
          f"{rate(lite['rows'], lite['loop'])} |")
    if lite["series"] is not None:
        print(f"| SQLite's own `generate_series` yielding as many rows (sqlite3 shell), no decoding | "
              f"{lite['series']:.3f} s | {lite['samples'] / lite['series'] / 1e6:.1f} M rows/s |")
    print(f"\nmorvela_samples / C loop: {lite['loop'] / lite['vtab']:.2f} of the C loop's rate")
    return 0


if __name__ == "__main__":
    sys.exit(main())
