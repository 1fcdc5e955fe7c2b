"""The errors that decoding raises (or, from decode_frames, returns)."""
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
        The index of the frame, for errors from decode_frames.
    """

    def __init__(self, message: str, samples: Optional[np.ndarray] = None, bit_offset: Optional[int] = None,
                 frame: Optional[int] = None) -> None:
        super().__init__(message)
        self.samples = samples
        self.bit_offset = bit_offset
        self.frame = frame


class TruncatedError(ValueError):
    """The data ends before the samples asked for (or inside a code).

    Attributes
    ----------
    samples : numpy.ndarray
        The samples decoded.
    expected : int or None
        The number of samples asked for, when one was.
    """

    def __init__(self, message: str, samples: Optional[np.ndarray] = None, expected: Optional[int] = None) -> None:
        super().__init__(message)
        self.samples = samples
        self.expected = expected
