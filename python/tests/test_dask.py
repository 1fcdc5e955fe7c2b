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


def _frames(width, count, bad=()):
    frames = [morvela.encode(series("mixed", 50 + 13 * i, i, width), width) for i in range(count)]
    for i in bad:
        frames[i] = frames[i] + b"\x00\x00\x00\x00\x00"
    return frames


def test_decode_bag_partition_by_partition():
    frames = _frames(16, 40, bad={5})
    bag = db.from_sequence(frames, npartitions=4)
    with dask.config.set(scheduler="threads"):
        got = morvela.dask.decode_bag(bag, 16).compute()
    expected = [morvela.decode_frames([f], 16)[0] for f in frames]
    assert len(got) == len(frames)
    for g, e in zip(got, expected):
        if isinstance(e, morvela.InvalidCodeError):
            assert isinstance(g, morvela.InvalidCodeError) and g.bit_offset == e.bit_offset
        else:
            np.testing.assert_array_equal(g, e)


def test_decode_column_keeps_the_index():
    frames = _frames(8, 30, bad={2, 29})
    table = pd.DataFrame({"device": [f"d{i % 3}" for i in range(30)], "frame": frames},
                         index=pd.RangeIndex(100, 130))
    ddf = dd.from_pandas(table, npartitions=3)
    with dask.config.set(scheduler="processes"):
        decoded = morvela.dask.decode_column(ddf["frame"], 8).compute()
    assert list(decoded.index) == list(table.index)
    for got, frame in zip(decoded, frames):
        try:
            np.testing.assert_array_equal(got, morvela.decode(frame, 8))
        except morvela.InvalidCodeError as error:
            assert isinstance(got, morvela.InvalidCodeError) and got.bit_offset == error.bit_offset


def test_summarize_column():
    frames = _frames(32, 12)
    ddf = dd.from_pandas(pd.DataFrame({"frame": frames}), npartitions=2)
    with dask.config.set(scheduler="synchronous"):
        table = morvela.dask.summarize_column(ddf["frame"], 32).compute()
    for (_, row), frame in zip(table.iterrows(), frames):
        x = morvela.decode(frame, 32)
        assert (row["samples"], row["min"], row["max"], row["first"], row["last"]) == \
               (x.size, x.min(), x.max(), x[0], x[-1])
        assert row["mean"] == pytest.approx(x.mean()) and row["error"] is None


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
    assert (tmp_path / "archive.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
