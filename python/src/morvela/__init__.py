"""morvela: decode and encode delta-coded series of integer samples.

Devices write series of integer measurements as differences between
consecutive samples, each a variable-length prefix code in a bit stream.
This package reads and writes such streams with the project's C++ codec
core, bound directly:

decode(data, width, count=None)
    A whole stream (or exactly count samples) to a numpy array.
encode(samples, width)
    Samples to a frame: shortest codes, zero padding.
Decoder(width)
    A stream decoder for data that arrives in pieces.
decode_frames(frames, width, threads=None)
    Many frames at once, on all cores.
plot(samples, ax=None, ...)
    A matplotlib figure of one or several series.

Widths 8, 16 and 32 give samples of dtype uint8, int16 and int32. Also:
morvela.codec (a numcodecs codec for Zarr arrays) and morvela.dask (Dask
bags and DataFrame columns of frames).
"""
from ._errors import InvalidCodeError, TruncatedError
from ._core import Decoder, decode, decode_frames
from ._encode import encode
from ._plot import plot

__version__ = "1.1.0"

__all__ = [
    "Decoder",
    "InvalidCodeError",
    "TruncatedError",
    "decode",
    "decode_frames",
    "encode",
    "plot",
]
