"""Containers: many frames in one binary file.

The file starts with an 8-byte header (the magic 0x89 'M' 'V' 'F', version
1, the sample width, two reserved zero bytes); then each frame is its length
in bytes as an unsigned LEB128 number followed by its bytes. A file that
does not start with the magic is one plain frame. The parsing and writing
are the extension's (the project's frame contract); this module feeds it and
gives the results Python shapes.
"""
from __future__ import annotations

import io
import itertools
import os
import secrets
from typing import NamedTuple, Optional

from . import _core
from ._errors import ContainerError

# Files are read, and containers written to files, this many bytes (or
# frames) at a time, so that memory holds one piece rather than a second copy
# of the file.
_PIECE_BYTES = 1 << 20
_BATCH_FRAMES = 4096


class Container(NamedTuple):
    """What read_container found in a file.

    width : int or None
        The sample width of the container's header; None for a plain file
        (not a container: its whole content is one frame, whose width the
        file does not tell).
    frames : list of bytes
        The frames' bytes in order: frames[i] is frame number i + 1. When
        the file ends inside a frame's bytes, the last item is a CutFrame
        (the bytes the file held), which decoding reports truncated.
    """

    width: Optional[int]
    frames: list


def _pieces(source):
    """The file's content, in pieces: bytes-like objects as they are, paths
    and binary file objects read piece by piece."""
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as f:
            yield from _read(f)
        return
    try:
        memoryview(source).release()
    except TypeError:
        pass
    else:
        yield source
        return
    if isinstance(source, io.TextIOBase):
        raise TypeError("the file object must be opened in binary mode ('rb'), not as text")
    if callable(getattr(source, "read", None)):
        yield from _read(source)
        return
    raise TypeError("source must be a path, a binary file object or a bytes-like object, "
                    f"not {type(source).__name__!r}")


def _read(f):
    while True:
        piece = f.read(_PIECE_BYTES)
        if isinstance(piece, str):
            raise TypeError("the file object must be opened in binary mode ('rb'): it gives str, not bytes")
        if not piece:
            return
        yield piece


def read_container(source) -> Container:
    """Read a container file: its width and its frames' bytes.

    Parameters
    ----------
    source : path, binary file object or bytes-like
        A path (str or os.PathLike; bytes are always the content, never a
        path), an object with a binary read() (an open file, io.BytesIO,
        ...; read from its current position to its end), or the file's
        content (bytes, bytearray, memoryview, numpy uint8 array, mmap).

    Returns
    -------
    Container
        A named tuple (width, frames): ``width, frames = read_container(p)``.
        A file without the container's magic gives width None and its whole
        content as the one frame. A file that ends inside a frame's bytes
        gives that frame last, as a CutFrame (the bytes read, and
        .length, the length it declared): decode, decode_frames and
        decode_container report it truncated.

    Raises
    ------
    ContainerError
        A header that is cut short, of a version other than 1, of a width
        other than 8, 16 or 32 or with reserved bytes other than 0; a file
        that ends inside a frame's length, or a length of more than 10 bytes
        or beyond 64 bits (the message names that frame's number, also in
        .frame). The frames read before are kept in .frames, the header's
        width in .width.
    TypeError
        source is none of the above, or a file object in text mode.
    OSError
        The file cannot be opened or read.
    """
    reader = _core._ContainerReader()
    frames: list = []
    try:
        for piece in _pieces(source):
            frames.extend(reader.feed(piece))
        last = reader.finish()
    except ContainerError as error:
        error.frames = frames
        error.width = reader.width
        raise
    if last is not None:
        frames.append(last)
    return Container(reader.width, frames)


def write_container(frames, width: int, file=None):
    """Write frames into one container file.

    Parameters
    ----------
    frames : iterable of bytes-like
        The frames' bytes (from encode, or read_container), in order; any
        iterable, read once. A CutFrame is refused: pass bytes(frame) to
        store what it holds as a whole frame.
    width : int
        The sample width written in the header: 8, 16 or 32.
    file : path or binary file object, optional
        Where to write: a path, or an object with a binary write(). By
        default the container is returned as bytes. A path is written
        through a new file beside it that replaces it once every frame is
        written, so an error leaves any file already there as it was; a file
        object is written as the frames are read.

    Returns
    -------
    bytes or int
        The container's bytes; with file, the number of bytes written.

    Raises
    ------
    ValueError
        A width other than 8, 16 or 32, or a CutFrame among the frames (the
        message names its number).
    TypeError
        frames is not an iterable of bytes-like objects (the message names
        the frame at fault), or file is neither a path nor writable.
    """
    if file is None:
        if not isinstance(frames, (list, tuple, str, bytes, bytearray, memoryview)):
            frames = list(frames)
        return _core._container_bytes(frames, width, True, 1)
    if isinstance(file, (str, os.PathLike)):
        return _write_path(frames, width, os.fspath(file))
    if not callable(getattr(file, "write", None)):
        raise TypeError(f"file must be a path or a binary file object, not {type(file).__name__!r}")
    return _write(frames, width, file)


def _write(frames, width: int, f) -> int:
    if isinstance(frames, (str, bytes, bytearray, memoryview)):
        _core._container_bytes(frames, width, True, 1)  # refused, with the extension's message
    header = _core._container_bytes([], width, True, 1)  # checks the width before any frame is read
    f.write(header)
    written, first = len(header), 1
    iterator = iter(frames)
    while batch := list(itertools.islice(iterator, _BATCH_FRAMES)):
        data = _core._container_bytes(batch, width, False, first)
        f.write(data)
        written += len(data)
        first += len(batch)
    return written


def _write_path(frames, width: int, path) -> int:
    # A new file in the same folder (so that the replacement is one rename),
    # created exclusively: an existing file or link of that name is never
    # followed. Its permissions are those of any new file (the umask's).
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, f".{name}.{secrets.token_hex(8)}.tmp")
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0), 0o666)
    try:
        with os.fdopen(fd, "wb") as f:
            written = _write(frames, width, f)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except FileNotFoundError:
            pass
        raise
    return written


def decode_container(source, width: Optional[int] = None, threads: Optional[int] = None, as_arrays: bool = True):
    """Read a container file and decode its frames.

    Parameters
    ----------
    source : path, binary file object or bytes-like
        As for read_container.
    width : int, optional
        The sample width expected. A container's header gives its width: a
        different one here raises ValueError. A plain file (one frame, no
        header) needs it.
    threads : int, optional
        As for decode_frames.
    as_arrays : bool
        As for decode_frames: False gives a Frames object (every frame's
        samples in one array) in place of the list.

    Returns
    -------
    list or Frames
        As decode_frames: results[i] is frame number i + 1, its samples or,
        for a frame that is not whole, its InvalidCodeError or TruncatedError
        (not raised; .frame is its number). A frame the file ends inside is
        a TruncatedError.

    Raises
    ------
    ContainerError
        As read_container; the frames decoded before the fault are in
        .results (when the width is known).
    ValueError
        width differs from the container's, or a plain file and no width.
    """
    try:
        container = read_container(source)
    except ContainerError as error:
        known = _checked_width(error.width, width)
        if known is not None:
            error.results = _core.decode_frames(error.frames, known, threads, as_arrays=as_arrays)
        raise
    known = _checked_width(container.width, width)
    if known is None:
        raise ValueError("the file is not a container but one plain frame, whose width it does not tell: "
                         "pass width=8, 16 or 32")
    return _core.decode_frames(container.frames, known, threads, as_arrays=as_arrays)


def _checked_width(header: Optional[int], asked: Optional[int]) -> Optional[int]:
    if header is not None and asked is not None and asked != header:
        raise ValueError(f"the container holds {header}-bit frames, not the {asked}-bit frames asked for")
    return header if header is not None else asked
