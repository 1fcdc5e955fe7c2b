"""encode(): integer samples of any numeric container to a delta-coded frame."""
from __future__ import annotations

import operator

import numpy as np

from . import _core

_SAMPLE_TYPES = {8: np.dtype(np.uint8), 16: np.dtype(np.int16), 32: np.dtype(np.int32)}
_RANGES = {8: (0, 255), 16: (-(2**15), 2**15 - 1), 32: (-(2**31), 2**31 - 1)}


def _a(width: int) -> str:
    """The article before a width as it is read aloud: "an 8-bit", "a 16-bit",
    "a 32-bit"."""
    return "an" if width == 8 else "a"


def _out_of_range(index: int, value: int, width: int) -> ValueError:
    low, high = _RANGES[width]
    return ValueError(f"sample at index {index} is {value}, which {_a(width)} {width}-bit sample cannot hold "
                      f"({low}..{high})")


def _not_an_integer(index: int, value) -> TypeError:
    """The refusal of a value that is not an integer, naming where it is and what it is."""
    if isinstance(value, np.generic):
        kind = value.dtype.name if value.dtype.kind in "biufc" else type(value.item()).__name__
        value = value.item()
    else:
        kind = type(value).__name__
    text = repr(value)
    if len(text) > 40:
        text = text[:37] + "..."
    return TypeError(f"samples must be integers, but the one at index {index} is {text} ({kind})")


def encode(samples, width: int) -> bytes:
    """Encode integer samples as one delta-coded frame.

    Every sample gets the shortest code that a decoder of the width reads
    back exactly (an escape where that is shorter than the difference), the
    first relative to 0, and the last byte is padded with zero bits, so
    ``decode(encode(x, w), w)`` gives back ``x``.

    Parameters
    ----------
    samples : sequence of int or numpy integer array
        One-dimensional. Values must fit the width's samples: 0..255 at width
        8, the signed 16-bit range at 16, the signed 32-bit range at 32.
    width : int
        The sample width: 8, 16 or 32.

    Returns
    -------
    bytes
        The frame.

    Raises
    ------
    ValueError
        A value that the width cannot hold (the message names its index), a
        width other than 8, 16 or 32, or samples of more than one dimension.
    TypeError
        Samples that are not integers (floats, booleans, text, ...): the
        message names the first such value and its index.
    """
    if isinstance(width, bool) or not isinstance(width, (int, np.integer)):
        raise TypeError(f"width must be an int, not {type(width).__name__!r}")
    width = int(width)
    if width not in _SAMPLE_TYPES:
        raise ValueError(f"width must be 8, 16 or 32 (samples of numpy.uint8, int16 or int32), not {width}")
    if isinstance(samples, (str, bytes, bytearray, memoryview)):
        raise TypeError(f"samples must be a sequence of integers, not {type(samples).__name__!r}")
    array = samples if isinstance(samples, np.ndarray) else np.asarray(samples)
    if array.ndim == 0:
        raise TypeError(f"samples must be a sequence of integers, not a single {type(samples).__name__!r}")
    if array.ndim != 1:
        raise ValueError(f"samples must be one-dimensional, not of shape {array.shape} (flatten it with .ravel())")
    kind = array.dtype.kind
    if array.size == 0 and kind in "fO":  # an empty list or tuple
        return b""
    if kind == "O":
        array = _from_objects(array, width)
    elif kind not in "iu":
        raise _refusal(samples, array)
    sample_type = _SAMPLE_TYPES[width]
    if array.dtype == sample_type:
        return _core._encode_array(np.ascontiguousarray(array, dtype=sample_type), width)
    if array.dtype.kind == "u" and array.dtype.itemsize == 8:
        too_big = np.flatnonzero(array > np.uint64(_RANGES[width][1]))
        if too_big.size:
            index = int(too_big[0])
            raise _out_of_range(index, int(array[index]), width)
    return _core._encode_array(np.ascontiguousarray(array, dtype=np.int64), width)


def _is_integer(item) -> bool:
    return not isinstance(item, (bool, np.bool_)) and hasattr(item, "__index__")


def _refusal(samples, array: np.ndarray) -> TypeError:
    """The refusal of samples that numpy did not read as integers: it names
    the first value that is not an integer, as the caller gave it (numpy's
    conversion of a list may have changed it: [1, "x"] becomes "1", "x").
    Whole numbers held as floats are refused too, with the conversion to
    use."""
    given = None if isinstance(samples, np.ndarray) else np.asarray(samples, dtype=object)
    all_whole = False
    if array.dtype.kind in "fc":
        with np.errstate(invalid="ignore"):
            whole = np.isfinite(array) & (array == np.round(array.real))
        odd = np.flatnonzero(~whole)
        all_whole = odd.size == 0
        index = 0 if all_whole else int(odd[0])
    else:
        index = 0
    if given is not None and (all_whole or array.dtype.kind not in "fc"):
        index = next((i for i, item in enumerate(given) if not _is_integer(item)), index)
    error = _not_an_integer(index, array[index] if given is None else given[index])
    if all_whole:
        return TypeError(f"{error}; these floats are all whole numbers: pass "
                         f"numpy.asarray(samples).astype(numpy.int64) to encode them")
    return error


def _from_objects(array: np.ndarray, width: int) -> np.ndarray:
    """Integers held as Python objects (for example beyond 64 bits)."""
    low, high = _RANGES[width]
    values = np.empty(array.shape, dtype=np.int64)
    for index, item in enumerate(array):
        if not _is_integer(item):
            raise _not_an_integer(index, item)
        value = operator.index(item)
        if not low <= value <= high:
            raise _out_of_range(index, value, width)
        values[index] = value
    return values
