"""CutFrame: the bytes of a frame that its container file ends inside."""
from __future__ import annotations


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
