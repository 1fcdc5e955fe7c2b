"""The errors that decoding raises (or, from decode_frames, returns), and the
error of a container file that cannot be read on."""
from __future__ import annotations

from typing import Optional

import numpy as np


class InvalidCodeError(ValueError):
    """The stream holds a code that the sample width does not recognise.

    Attributes
    ----------
    samples : numpy.ndarray
        The samples decoded before the invalid code.
    bit_offset : int
        The stream bit at which the invalid code begins (bit 0 is the least
        significant bit of the first byte).
    frame : int or None
        The frame's number, from 1 (its position in the input of
        decode_frames, decode_container or morvela.dask), which the message
        names; None for a single stream.
    """

    outcome = "invalid"

    def __init__(self, message: str, samples: Optional[np.ndarray] = None, bit_offset: Optional[int] = None,
                 frame: Optional[int] = None) -> None:
        super().__init__(message)
        self.samples = samples
        self.bit_offset = bit_offset
        self.frame = frame


class TruncatedError(ValueError):
    """The stream ends inside a code, before the samples asked for, or inside
    its container.

    A stream is whole when, after its last complete code, at most the zero
    padding of its last byte is left (fewer than 8 bits, all 0).

    Attributes
    ----------
    samples : numpy.ndarray
        The samples decoded before the end (Decoder.flush: those of that
        call).
    expected : int or None
        The number of samples asked for, when one was.
    bit_offset : int or None
        The stream bit after the last complete code: where the cut code
        starts.
    bits_left : int or None
        The bits of the data from bit_offset on (the cut code).
    frame : int or None
        The frame's number, from 1, as for InvalidCodeError.
    """

    outcome = "truncated"

    def __init__(self, message: str, samples: Optional[np.ndarray] = None, expected: Optional[int] = None,
                 bit_offset: Optional[int] = None, bits_left: Optional[int] = None,
                 frame: Optional[int] = None) -> None:
        super().__init__(message)
        self.samples = samples
        self.expected = expected
        self.bit_offset = bit_offset
        self.bits_left = bits_left
        self.frame = frame


class ContainerError(ValueError):
    """A container file that cannot be read on: a header that is cut short or
    not understood (version, width, reserved bytes), or a frame's length that
    is cut short or malformed.

    Attributes
    ----------
    frame : int or None
        The number of the frame whose length is at fault (None for the
        header), which the message names.
    frames : list of bytes
        The whole frames read before it.
    width : int or None
        The width of the container's header, when it was read.
    results : list or None
        From decode_container: the decoded frames before it, as
        decode_frames gives them.
    """

    def __init__(self, message: str, frame: Optional[int] = None) -> None:
        super().__init__(message)
        self.frame = frame
        self.frames: list = []
        self.width: Optional[int] = None
        self.results: Optional[list] = None
