"""Decoding archives of frames with Dask, partition by partition.

Frames may sit in a Dask bag (one bytes-like frame per element) or in a Dask
DataFrame column (bytes objects). Each partition is decoded by
morvela.decode_frames on the worker that holds it; a frame holding an invalid
code gives its InvalidCodeError in its place (as decode_frames does), never
failing the partition.

Within a partition, decode_frames uses `threads` threads (1 by default, since
Dask already runs one task per worker thread).
"""
from __future__ import annotations

import numpy as np
import pandas as pd

from ._core import decode_frames
from ._errors import InvalidCodeError

__all__ = ["decode_bag", "decode_column", "summarize_column"]


def _decode_partition(frames, width: int, threads: int) -> list:
    return decode_frames(list(frames), width, threads=threads)


def decode_bag(bag, width: int, *, threads: int = 1):
    """A bag of frames -> a bag of decoded frames (arrays or InvalidCodeError).

    The .frame of an InvalidCodeError counts within its partition.

    Parameters
    ----------
    bag : dask.bag.Bag
        Bytes-like frames, each its own stream.
    width : int
        The sample width: 8, 16 or 32.
    threads : int
        Threads of decode_frames within a partition.
    """
    return bag.map_partitions(_decode_partition, width, threads)


def _objects(items: list) -> np.ndarray:
    out = np.empty(len(items), dtype=object)
    for i, item in enumerate(items):
        out[i] = item
    return out


def _decode_series(frames: pd.Series, width: int, threads: int) -> pd.Series:
    decoded = decode_frames(frames.tolist(), width, threads=threads)
    return pd.Series(_objects(decoded), index=frames.index, name=frames.name)


def decode_column(frames, width: int, *, threads: int = 1):
    """A Dask Series (DataFrame column) of frames -> a Series of decoded frames.

    Each element of the result is a numpy array of samples, or the
    InvalidCodeError of a bad frame. The index is kept, so the result lines
    up with the other columns.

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
    return frames.map_partitions(_decode_series, width, threads, meta=meta)


SUMMARY_COLUMNS = {"samples": "int64", "first": "float64", "last": "float64", "min": "float64",
                   "max": "float64", "mean": "float64", "error": "object"}


def _summarize_series(frames: pd.Series, width: int, threads: int) -> pd.DataFrame:
    rows = []
    for item in decode_frames(frames.tolist(), width, threads=threads):
        if isinstance(item, InvalidCodeError):
            good = item.samples
            error = f"invalid code at bit {item.bit_offset}, after {item.samples.size} samples"
        else:
            good, error = item, None
        if good.size:
            rows.append((good.size, good[0], good[-1], good.min(), good.max(), good.mean(dtype=np.float64), error))
        else:
            rows.append((0, np.nan, np.nan, np.nan, np.nan, np.nan, error))
    table = pd.DataFrame(rows, columns=list(SUMMARY_COLUMNS), index=frames.index)
    return table.astype(SUMMARY_COLUMNS)


def summarize_column(frames, width: int, *, threads: int = 1):
    """A Dask Series of frames -> a Dask DataFrame with one row of figures per frame.

    Columns: samples (the count decoded), first, last, min, max, mean, and
    error (the message of an invalid code, else None; the figures then
    cover the samples before it). Only these figures travel back from the
    workers, not the samples.
    """
    meta = pd.DataFrame({name: pd.Series([], dtype=dtype) for name, dtype in SUMMARY_COLUMNS.items()})
    return frames.map_partitions(_summarize_series, width, threads, meta=meta)
