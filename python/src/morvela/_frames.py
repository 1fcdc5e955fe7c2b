"""CutFrame: the bytes of a frame that its container file ends inside.
Frames: many decoded frames held in one array."""
from __future__ import annotations

import operator
from collections.abc import Sequence

import numpy as np


class CutFrame(bytes):
    """The bytes of a frame that its container ends inside: fewer than its
    length says. They are kept (and decoded like any frame), but decode,
    decode_frames and decode_container report such a frame truncated
    (TruncatedError) whatever its bytes hold, and write_container refuses it.

    Attributes
    ----------
    length : int
        The length in bytes that the frame's prefix declared; len(frame) is
        what the file held.
    """

    length: int

    def __new__(cls, data, length: int) -> "CutFrame":
        frame = super().__new__(cls, data)
        frame.length = int(length)
        return frame

    def __reduce__(self):
        return (CutFrame, (bytes(self), self.length))

    def __repr__(self) -> str:
        return f"CutFrame({bytes(self)!r}, length={self.length})"


# The outcomes in the order of their codes in Frames (the frame contract's).
OUTCOMES = ("ok", "truncated", "invalid")


class Frames(Sequence):
    """Many decoded frames held in one array: what
    ``decode_frames(frames, width, as_arrays=False)`` returns.

    The samples of every frame are in one numpy array, frame after frame,
    and ``offsets`` says where each starts, so that no array is made per
    frame until one is asked for. A frame that is not whole has the samples
    decoded before its end there, as its error's ``.samples`` would.

    As a sequence it gives what the list of ``decode_frames`` gives:
    ``frames[i]`` is frame number ``first_frame + i``: its samples (a view
    into ``samples``, not a copy) when it is whole, otherwise its
    InvalidCodeError or TruncatedError (made when asked for, not raised).

    Attributes
    ----------
    samples : numpy.ndarray
        Every frame's samples, one after the other (uint8, int16 or int32).
    offsets : numpy.ndarray
        int64, one more than the frames: frame i's samples are
        ``samples[offsets[i]:offsets[i + 1]]``. This and the arrays below
        are read-only; the samples are not.
    outcomes : numpy.ndarray
        Each frame's outcome: "ok", "truncated" or "invalid" (str).
    bit_offsets : numpy.ndarray
        uint64, each frame's bit after its last complete code (ok,
        truncated) or where its invalid code begins.
    bits_left : numpy.ndarray
        uint64, each frame's bits from bit_offsets on: the padding of an ok
        frame, the cut code of a truncated one; 0 for an invalid one.
    width : int
        The sample width.
    first_frame : int
        The number of the first frame (frames are numbered from it on).
    """

    def __init__(self, width: int, first_frame: int, samples: np.ndarray, offsets: np.ndarray, codes: np.ndarray,
                 bit_offsets: np.ndarray, bits_left: np.ndarray, faults: dict) -> None:
        self.width = width
        self.first_frame = first_frame
        self.samples = samples
        self.offsets = offsets
        self.bit_offsets = bit_offsets
        self.bits_left = bits_left
        # Outcome codes, 0 ok, 1 truncated, 2 invalid; and, for each frame
        # that is not whole, what its message tells besides: its size in
        # bytes, the length it declared when its container ended inside it
        # (else None), and how its bytes alone end (the code, which is ok for
        # a frame cut between two codes).
        self._codes = codes
        self._faults = faults
        self._outcomes = None
        self._protect()

    def _protect(self) -> None:
        # What places and describes the frames cannot be changed (the
        # samples can, as those of any array).
        for figures in (self.offsets, self._codes, self.bit_offsets, self.bits_left, self._outcomes):
            if figures is not None:
                figures.flags.writeable = False

    def __setstate__(self, state: dict) -> None:
        # Unpickled arrays come back writeable.
        self.__dict__.update(state)
        self._protect()

    @property
    def outcomes(self) -> np.ndarray:
        # Made on first use (an array of words costs more than the codes).
        if self._outcomes is None:
            self._outcomes = np.array(OUTCOMES)[self._codes]
            self._outcomes.flags.writeable = False
        return self._outcomes

    @property
    def ok(self) -> np.ndarray:
        """A boolean mask of the whole frames."""
        return self._codes == 0

    @property
    def counts(self) -> np.ndarray:
        """The number of samples of each frame (int64)."""
        return np.diff(self.offsets)

    @property
    def numbers(self) -> np.ndarray:
        """Each frame's number (int64): first_frame, first_frame + 1, ..."""
        return np.arange(self.first_frame, self.first_frame + len(self), dtype=np.int64)

    def __len__(self) -> int:
        return len(self._codes)

    def _index(self, i) -> int:
        n = len(self)
        try:
            index = operator.index(i)
        except TypeError:
            raise TypeError(f"Frames indices must be integers or slices, not {type(i).__name__}") from None
        if index < 0:
            index += n
        if not 0 <= index < n:
            raise IndexError(f"frame index {i} out of range for {n} frames")
        return index

    def samples_of(self, i) -> np.ndarray:
        """The samples of frames[i] whatever its outcome (a view into samples)."""
        index = self._index(i)
        return self.samples[self.offsets[index]:self.offsets[index + 1]]

    def outcome(self, i) -> str:
        """The outcome of frames[i]: "ok", "truncated" or "invalid"."""
        return OUTCOMES[self._codes[self._index(i)]]

    def error(self, i):
        """The InvalidCodeError or TruncatedError of frames[i], or None when it
        is whole. Its .samples is a copy of the frame's samples."""
        index = self._index(i)
        if self._codes[index] == 0:
            return None
        from . import _core

        size, declared, code = self._faults[index]
        return _core._frame_error(self.samples_of(index).copy(), code, int(self.bit_offsets[index]),
                                  int(self.bits_left[index]), self.width, size, declared,
                                  self.first_frame + index)

    def errors(self) -> list:
        """The errors of the frames that are not whole, in order."""
        return [self.error(int(i)) for i in np.flatnonzero(self._codes)]

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[j] for j in range(*i.indices(len(self)))]
        index = self._index(i)
        if self._codes[index]:
            return self.error(index)
        return self.samples[self.offsets[index]:self.offsets[index + 1]]

    def __iter__(self):
        for index in range(len(self)):
            yield self[index]

    def tolist(self) -> list:
        """The list that ``decode_frames(..., as_arrays=True)`` gives (the
        arrays are views into samples)."""
        return list(self)

    def __repr__(self) -> str:
        counts = np.bincount(self._codes, minlength=3) if len(self) else np.zeros(3, dtype=np.int64)
        kinds = ", ".join(f"{int(c)} {name}" for c, name in zip(counts, OUTCOMES))
        last = self.first_frame + len(self) - 1
        numbers = f"frames {self.first_frame}..{last}" if len(self) else "no frame"
        return (f"<morvela.Frames: {numbers} ({kinds}), {self.samples.size} samples of {self.width} bits>")
