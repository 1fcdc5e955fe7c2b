"""morvela.dask on Dask collections, and the archive example on a LocalCluster."""
import csv
import importlib
import os
import subprocess
import sys
from pathlib import Path

import dask
import dask.bag as db
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest

import morvela
import morvela.dask
from conftest import series

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "dask_archive.py"


def _frames(width, count, bad=(), cut=()):
    """Frames of the mixed series; those in `bad` hold an invalid code, those
    in `cut` end inside a code (a set bit where padding should be)."""
    frames = [morvela.encode(series("mixed", 50 + 13 * i, i, width), width) for i in range(count)]
    for i in bad:
        frames[i] = frames[i] + b"\x00\x00\x00\x00\x00"
    for i in cut:
        frames[i] = frames[i] + b"\x80"
    return frames


def _check_numbered(got, frames, width):
    """Each result is what the frame gives alone, and an error names the
    frame's number in the whole input (position + 1)."""
    assert len(got) == len(frames)
    for i, (g, frame) in enumerate(zip(got, frames)):
        try:
            np.testing.assert_array_equal(g, morvela.decode(frame, width))
        except (morvela.InvalidCodeError, morvela.TruncatedError) as alone:
            assert type(g) is type(alone) and g.bit_offset == alone.bit_offset
            assert g.frame == i + 1 and str(g) == f"frame {i + 1}: {alone}"


@pytest.mark.parametrize("npartitions", [1, 4, 7])
def test_decode_bag_numbers_frames_over_the_whole_bag(npartitions):
    frames = _frames(16, 40, bad={5, 13, 39}, cut={0, 22})
    bag = db.from_sequence(frames, npartitions=npartitions)
    with dask.config.set(scheduler="threads"):
        got = morvela.dask.decode_bag(bag, 16).compute()
    _check_numbered(got, frames, 16)
    assert [g.frame for g in got if not isinstance(g, np.ndarray)] == [1, 6, 14, 23, 40]


def test_decode_bag_of_lazy_partitions():
    # Partitions that are iterators (as bag.map makes them) are counted and
    # decoded from the same list, and empty partitions number nothing.
    frames = _frames(8, 25, bad={3, 20})
    bag = db.from_sequence(list(range(25)), npartitions=5).map(lambda i: frames[i]).filter(lambda f: True)
    with dask.config.set(scheduler="sync"):
        got = morvela.dask.decode_bag(bag, 8).compute()
        empty = morvela.dask.decode_bag(db.from_sequence(frames, npartitions=5).filter(lambda f: len(f) > 10**9),
                                        8).compute()
    _check_numbered(got, frames, 8)
    assert empty == []


def test_decode_column_keeps_the_index_and_numbers_by_position():
    frames = _frames(8, 30, bad={2, 29}, cut={14})
    table = pd.DataFrame({"device": [f"d{i % 3}" for i in range(30)], "frame": frames},
                         index=pd.RangeIndex(100, 130))
    ddf = dd.from_pandas(table, npartitions=3)
    with dask.config.set(scheduler="processes"):
        decoded = morvela.dask.decode_column(ddf["frame"], 8).compute()
    assert list(decoded.index) == list(table.index)
    _check_numbered(list(decoded), frames, 8)
    assert [g.frame for g in decoded if not isinstance(g, np.ndarray)] == [3, 15, 30]


def test_decode_column_of_unsorted_partitions():
    # Divisions unknown (an index out of order): numbers follow the
    # partitions' order, as compute() lists the rows.
    frames = _frames(16, 20, bad={11})
    table = pd.DataFrame({"frame": frames}, index=list(range(20))[::-1])
    ddf = dd.from_pandas(table, npartitions=4, sort=False)
    with dask.config.set(scheduler="sync"):
        decoded = morvela.dask.decode_column(ddf["frame"], 16).compute()
    _check_numbered(list(decoded), frames, 16)


def test_summarize_column():
    frames = _frames(16, 24, bad={9}, cut={17})
    frames[4] = b""  # no samples: integer figures missing, not NaN floats
    frames[12] = b"\x00\x00\x00\x00"  # an invalid code before any sample
    ddf = dd.from_pandas(pd.DataFrame({"frame": frames}), npartitions=5)
    summary = morvela.dask.summarize_column(ddf["frame"], 16)
    with dask.config.set(scheduler="synchronous"):
        table = summary.compute()
    # Integers stay integers: the samples' figures are of the nullable
    # integer type, in the meta Dask plans with as in the computed table.
    dtypes = {"frame": "int64", "outcome": "object", "samples": "int64", "first": "Int64", "last": "Int64",
              "min": "Int64", "max": "Int64", "mean": "float64", "error": "object"}
    assert {name: str(dtype) for name, dtype in table.dtypes.items()} == dtypes
    assert {name: str(dtype) for name, dtype in summary.dtypes.items()} == dtypes
    assert table["frame"].tolist() == list(range(1, 25))
    for (_, row), frame in zip(table.iterrows(), frames):
        try:
            x, outcome, error = morvela.decode(frame, 16), "ok", None
        except (morvela.InvalidCodeError, morvela.TruncatedError) as alone:
            x, outcome, error = alone.samples, alone.outcome, f"frame {row['frame']}: {alone}"
        assert (row["outcome"], row["error"], row["samples"]) == (outcome, error, x.size)
        if x.size:
            figures = [row[name] for name in ("min", "max", "first", "last")]
            assert figures == [x.min(), x.max(), x[0], x[-1]]
            assert all(type(value) is int or isinstance(value, np.integer) for value in figures)
            assert row["mean"] == pytest.approx(x.mean())
        else:
            assert all(row[name] is pd.NA for name in ("min", "max", "first", "last"))
            assert np.isnan(row["mean"])
    assert table["outcome"].tolist().count("ok") == 21
    assert table.loc[[4, 12], "samples"].tolist() == [0, 0]
    # A column of integers prints as integers.
    assert "." not in table.loc[[0], ["first", "last", "min", "max"]].to_string()


def _load_example():
    """The example script imported as a module from its own folder."""
    folder = str(EXAMPLE.parent)
    sys.path.insert(0, folder)
    try:
        return importlib.import_module(EXAMPLE.stem)
    finally:
        sys.path.remove(folder)


def test_example_on_a_two_worker_local_cluster(tmp_path):
    args = ["--workers", "2", "--devices", "4", "--frames-per-device", "120", "--width", "16",
            "--partitions", "6", "--damaged", "0.05", "--seed", "3", "--out", str(tmp_path)]
    env = dict(os.environ, MPLBACKEND="Agg")
    run = subprocess.run([sys.executable, str(EXAMPLE), *args, "--check"], capture_output=True, text=True,
                         env=env, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "with 2 workers" in run.stdout
    assert "equal one-process decoding" in run.stdout

    # The summary written by the cluster run against decoding in this process.
    example = _load_example()
    archive = example.generate_archive(4, 120, 240, 16, 3, 0.05)
    expected = example.per_device(example.summarize_locally(archive, 16))
    with open(tmp_path / "summary.csv") as f:
        rows = {row["device"]: row for row in csv.DictReader(f)}
    assert sorted(rows) == sorted(expected.index)
    for device, want in expected.iterrows():
        got = rows[device]
        assert int(got["frames"]) == want["frames"] == 120
        assert int(got["damaged"]) == want["damaged"]
        assert int(got["samples"]) == want["samples"]
        assert float(got["min"]) == want["min"] and float(got["max"]) == want["max"]
        assert float(got["mean"]) == pytest.approx(want["mean"])
    assert expected["damaged"].sum() > 0
    # Frames are numbered over the whole archive, whichever partition
    # decoded them: the frames.csv of the cluster run has the local numbers.
    local = example.summarize_locally(archive, 16)
    with open(tmp_path / "frames.csv") as f:
        numbered = {(row["device"], int(row["seq"])): (int(row["frame"]), row["outcome"]) for row in csv.DictReader(f)}
    assert numbered == {(row.device, row.seq): (row.frame, row.outcome) for row in local.itertuples()}
    assert sorted(number for number, _ in numbered.values()) == list(range(1, len(archive) + 1))
    damaged = local[local["outcome"] != "ok"]
    assert {"truncated", "invalid"} <= set(damaged["outcome"])
    first = damaged.iloc[0]
    assert f"frame {first.frame} ({first.device} seq {first.seq}, {first.outcome})" in run.stdout
    assert (tmp_path / "archive.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
