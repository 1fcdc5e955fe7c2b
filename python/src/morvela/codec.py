"""A numcodecs codec storing integer arrays in the delta code, for Zarr.

>>> import zarr, morvela.codec
>>> z = zarr.zeros(10_000, chunks=1000, dtype="int16", compressor=morvela.codec.MorvelaDelta("int16"))

The codec is registered with numcodecs under the id "morvela_delta" when this
module is imported, and through the package's entry point otherwise, so a
Zarr array written with it opens wherever morvela is installed.
"""
from __future__ import annotations

import numpy as np
from numcodecs.abc import Codec
from numcodecs.compat import ensure_contiguous_ndarray, ensure_ndarray, ndarray_copy
from numcodecs.registry import register_codec

from . import _core
from ._series import SAMPLE_TYPES


class MorvelaDelta(Codec):
    """Delta code of integer samples: each chunk becomes one frame.

    Parameters
    ----------
    dtype : numpy dtype or str
        The dtype of the arrays stored: an integer type of 1, 2 or 4 bytes,
        coded at width 8, 16 or 32. Unsigned and signed types of one size
        store alike (their bits are coded, and differences wrap around), and
        either byte order is accepted.
    """

    codec_id = "morvela_delta"

    def __init__(self, dtype="int16"):
        dtype = np.dtype(dtype)
        if dtype.kind not in "iu" or dtype.itemsize not in (1, 2, 4):
            raise ValueError(f"MorvelaDelta stores integers of 1, 2 or 4 bytes, not {dtype}")
        self.dtype = dtype
        self.width = 8 * dtype.itemsize
        self._samples = np.dtype(SAMPLE_TYPES[self.width])

    def encode(self, buf):
        array = ensure_ndarray(buf)
        raw_bytes = array.dtype == np.uint8 and self.dtype.itemsize != 1
        if not raw_bytes and (array.dtype.kind not in "iu" or array.dtype.itemsize != self.dtype.itemsize):
            raise TypeError(f"MorvelaDelta was set up for integers of {self.dtype}, not {array.dtype}")
        values = np.ascontiguousarray(array).reshape(-1).view(self.dtype)
        if not values.dtype.isnative:
            values = values.astype(values.dtype.newbyteorder("="))
        return _core._encode_array(values.view(self._samples), self.width)

    def decode(self, buf, out=None):
        """The samples of one chunk's frame.

        A chunk is refused unless its frame is whole: one that ends inside a
        code (a chunk cut short) raises morvela.TruncatedError, one holding
        an invalid code morvela.InvalidCodeError; both carry the samples
        before the fault. Nothing partial is ever returned as the chunk.
        """
        data = ensure_contiguous_ndarray(buf)
        if data.dtype.itemsize != 1:
            data = data.view(np.uint8)
        samples = _core.decode(data, self.width).view(self.dtype.newbyteorder("="))
        if not self.dtype.isnative:
            samples = samples.astype(self.dtype)
        return ndarray_copy(samples, out)

    def get_config(self):
        return {"id": self.codec_id, "dtype": self.dtype.str}

    def __repr__(self):
        return f"MorvelaDelta(dtype={self.dtype.str!r})"


register_codec(MorvelaDelta)
