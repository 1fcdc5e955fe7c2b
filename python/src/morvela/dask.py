"""Decoding archives of frames with Dask, partition by partition.

Frames may sit in a Dask bag (one bytes-like frame per element) or in a Dask
DataFrame column (bytes objects). Each partition is decoded by
morvela.decode_frames on the worker that holds it; a frame that is not whole
gives its InvalidCodeError or TruncatedError in its place (as decode_frames
does), never failing the partition.

Frames are numbered over the whole collection, from 1, as if it were one
input: the error of the 13th frame says "frame 13" (and .frame is 13)
whichever partition holds it. The numbers come from the partitions' lengths,
counted in the same graph: a partition's frames are numbered once the
partitions before it are counted, without waiting for their decoding.

Within a partition, decode_frames uses `threads` threads (1 by default, since
Dask already runs one task per worker thread).
"""
from __future__ import annotations

import operator

import numpy as np
import pandas as pd
from dask import delayed

from ._core import decode_frames
from ._errors import InvalidCodeError, TruncatedError

__all__ = ["decode_bag", "decode_column", "summarize_column"]


def _decode_partition(frames, width: int, threads: int, first: int) -> list:
    return decode_frames(frames, width, threads=threads, first_frame=first)


def _first_numbers(parts: list) -> list:
    """The number of each partition's first frame: 1, then each one plus the
    length of the partition before."""
    firsts = [1]
    for part in parts[:-1]:
        firsts.append(delayed(operator.add, pure=True)(firsts[-1], delayed(len, pure=True)(part)))
    return firsts


def decode_bag(bag, width: int, *, threads: int = 1):
    """A bag of frames -> a bag of decoded frames (arrays, or the
    InvalidCodeError / TruncatedError of a frame that is not whole).

    The .frame of an error is the frame's number in the whole bag, from 1
    (its position in bag.compute(), plus 1).

    Parameters
    ----------
    bag : dask.bag.Bag
        Bytes-like frames, each its own stream.
    width : int
        The sample width: 8, 16 or 32.
    threads : int
        Threads of decode_frames within a partition.
    """
    import dask.bag as db

    parts = bag.map_partitions(list).to_delayed()
    decoded = [delayed(_decode_partition, pure=True)(part, width, threads, first)
               for part, first in zip(parts, _first_numbers(parts))]
    return db.from_delayed(decoded)


def _ones(part: pd.Series) -> pd.Series:
    return pd.Series(1, index=part.index, dtype="int64", name=part.name)


def _numbers(frames):
    """A Dask Series beside `frames`: each frame's number over the whole
    collection, from 1."""
    return frames.map_partitions(_ones, meta=pd.Series([], dtype="int64", name=frames.name)).cumsum()


def _first(numbers: pd.Series) -> int:
    return int(numbers.iloc[0]) if len(numbers) else 1


def _objects(items: list) -> np.ndarray:
    out = np.empty(len(items), dtype=object)
    for i, item in enumerate(items):
        out[i] = item
    return out


def _decode_series(frames: pd.Series, numbers: pd.Series, width: int, threads: int) -> pd.Series:
    decoded = decode_frames(frames.tolist(), width, threads=threads, first_frame=_first(numbers))
    return pd.Series(_objects(decoded), index=frames.index, name=frames.name)


def decode_column(frames, width: int, *, threads: int = 1):
    """A Dask Series (DataFrame column) of frames -> a Series of decoded frames.

    Each element of the result is a numpy array of samples, or the
    InvalidCodeError / TruncatedError of a frame that is not whole, whose
    .frame is the frame's number in the whole column (its position, from
    1). The index is kept, so the result lines up with the other columns.

    Parameters
    ----------
    frames : dask.dataframe.Series
        bytes objects, for example ``df["frame"]``.
    width : int
        The sample width: 8, 16 or 32.
    threads : int
        Threads of decode_frames within a partition.
    """
    meta = pd.Series([], dtype=object, name=frames.name)
    return frames.map_partitions(_decode_series, _numbers(frames), width, threads, meta=meta)


# The samples' own figures (first, last, min, max) are integers, held in
# pandas' nullable integer type so that a frame without samples has <NA>
# there rather than turning the whole column into floats.
SUMMARY_COLUMNS = {"frame": "int64", "outcome": "object", "samples": "int64", "first": "Int64",
                   "last": "Int64", "min": "Int64", "max": "Int64", "mean": "float64", "error": "object"}


def _summarize_series(frames: pd.Series, width: int, threads: int, first: int = 1) -> pd.DataFrame:
    """The figures of each frame of a pandas Series of frames numbered from
    `first`, computed over the one array of a Frames object (no array is
    made per frame)."""
    decoded = decode_frames(frames.tolist(), width, threads=threads, first_frame=first, as_arrays=False)
    counts = decoded.counts
    some = counts > 0
    starts = decoded.offsets[:-1][some]
    # Segments between the starts of the frames that have samples: the frames
    # without samples between them take none.
    values = decoded.samples

    def integers(found: np.ndarray) -> pd.arrays.IntegerArray:
        data = np.zeros(len(decoded), dtype=np.int64)
        data[some] = found
        return pd.arrays.IntegerArray(data, ~some)

    if values.size:
        reduced = {"first": values[starts], "last": values[decoded.offsets[1:][some] - 1],
                   "min": np.minimum.reduceat(values, starts), "max": np.maximum.reduceat(values, starts)}
        sums = np.add.reduceat(values.astype(np.int64), starts)
    else:
        reduced = {name: np.zeros(0, dtype=np.int64) for name in ("first", "last", "min", "max")}
        sums = np.zeros(0, dtype=np.int64)
    mean = np.full(len(decoded), np.nan)
    mean[some] = sums / counts[some]
    errors = np.full(len(decoded), None, dtype=object)
    for index, error in zip(np.flatnonzero(~decoded.ok), decoded.errors()):
        errors[index] = str(error)
    columns = {"frame": decoded.numbers, "outcome": decoded.outcomes.astype(object), "samples": counts,
               **{name: integers(found) for name, found in reduced.items()}, "mean": mean, "error": errors}
    table = pd.DataFrame(columns, index=frames.index)
    return table.astype(SUMMARY_COLUMNS)


def _summarize_partition(frames: pd.Series, numbers: pd.Series, width: int, threads: int) -> pd.DataFrame:
    return _summarize_series(frames, width, threads, _first(numbers))


def summarize_column(frames, width: int, *, threads: int = 1):
    """A Dask Series of frames -> a Dask DataFrame with one row of figures per frame.

    Columns: frame (its number in the whole column, from 1), outcome ("ok",
    "truncated" or "invalid"), samples (the count decoded), first, last,
    min, max (integers, of pandas' nullable Int64 type: <NA> for a frame
    without samples), mean (float64, NaN without samples), and error (the message of a frame that is not whole,
    naming its number, else None; the figures then cover the samples before
    the fault). Only these figures travel back from the workers, not the
    samples.
    """
    meta = pd.DataFrame({name: pd.Series([], dtype=dtype) for name, dtype in SUMMARY_COLUMNS.items()})
    return frames.map_partitions(_summarize_partition, _numbers(frames), width, threads, meta=meta)
