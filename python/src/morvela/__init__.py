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
decode_frames(frames, width, threads=None, first_frame=1, as_arrays=True)
    Many frames at once, on all cores; a bad frame gives its error in its
    place. A list of arrays, or (as_arrays=False) a Frames object: every
    frame's samples in one array with offsets.
read_container(source), write_container(frames, width, file=None)
    Many frames in one binary file (a path, a file object or bytes).
decode_container(source, width=None, threads=None, as_arrays=True)
    read_container, then decode_frames.
plot(samples, ax=None, ...)
    A matplotlib figure of one or several series.

Widths 8, 16 and 32 give samples of dtype uint8, int16 and int32.

A frame ends in one of three ways: ok (after a complete code, followed at
most by the zero padding of its last byte: fewer than 8 bits, all 0), gives
its samples; truncated (the data ends inside a code), raises TruncatedError;
invalid (a code the width does not recognise), raises InvalidCodeError. Both
errors carry the samples before the end (.samples) and where it is
(.bit_offset). Frames of an input are numbered from 1 by their position
(.frame, and "frame N" in messages); Python lists stay indexed from 0, so
results[i] is frame i + 1.

Also: morvela.codec (a numcodecs codec for Zarr arrays) and morvela.dask
(Dask bags and DataFrame columns of frames, numbered over the whole input).
"""
from ._errors import ContainerError, InvalidCodeError, TruncatedError
from ._frames import CutFrame, Frames
from ._core import Decoder, decode, decode_frames
from ._container import Container, decode_container, read_container, write_container
from ._encode import encode
from ._plot import plot

__version__ = "1.1.0"

# The classes are shown as part of the package, where users import them from:
# tracebacks and reprs say morvela.InvalidCodeError, not the private module
# that defines it (pickles name them so too).
for _public in (Container, ContainerError, CutFrame, Frames, InvalidCodeError, TruncatedError):
    _public.__module__ = __name__
del _public

__all__ = [
    "Container",
    "ContainerError",
    "CutFrame",
    "Decoder",
    "Frames",
    "InvalidCodeError",
    "TruncatedError",
    "decode",
    "decode_container",
    "decode_frames",
    "encode",
    "plot",
    "read_container",
    "write_container",
]
