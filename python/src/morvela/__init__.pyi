import os
from typing import Any, BinaryIO, ClassVar, Iterable, Iterator, Literal, Mapping, NamedTuple, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt
from matplotlib.axes import Axes
from matplotlib.figure import Figure

# Anything exposing a C-contiguous buffer of single bytes.
BytesLike = Union[bytes, bytearray, memoryview, npt.NDArray[np.uint8], npt.NDArray[np.int8]]
Samples = Union[npt.NDArray[np.uint8], npt.NDArray[np.int16], npt.NDArray[np.int32]]

__version__: str
__all__: list[str]

class InvalidCodeError(ValueError):
    outcome: ClassVar[str]
    samples: Optional[Samples]
    bit_offset: Optional[int]
    frame: Optional[int]
    def __init__(
        self,
        message: str,
        samples: Optional[Samples] = ...,
        bit_offset: Optional[int] = ...,
        frame: Optional[int] = ...,
    ) -> None: ...

class TruncatedError(ValueError):
    outcome: ClassVar[str]
    samples: Optional[Samples]
    expected: Optional[int]
    bit_offset: Optional[int]
    bits_left: Optional[int]
    frame: Optional[int]
    def __init__(
        self,
        message: str,
        samples: Optional[Samples] = ...,
        expected: Optional[int] = ...,
        bit_offset: Optional[int] = ...,
        bits_left: Optional[int] = ...,
        frame: Optional[int] = ...,
    ) -> None: ...

class ContainerError(ValueError):
    frame: Optional[int]
    frames: list[bytes]
    width: Optional[int]
    results: Union[list[Union[Samples, InvalidCodeError, TruncatedError]], "Frames", None]
    def __init__(self, message: str, frame: Optional[int] = ...) -> None: ...

class CutFrame(bytes):
    length: int
    def __new__(cls, data: BytesLike, length: int) -> CutFrame: ...

class Container(NamedTuple):
    width: Optional[int]
    frames: list[bytes]

FrameResult = Union[Samples, InvalidCodeError, TruncatedError]
Source = Union[str, os.PathLike[str], BinaryIO, BytesLike]

class Frames(Sequence[FrameResult]):
    width: int
    first_frame: int
    samples: Samples
    offsets: npt.NDArray[np.int64]
    bit_offsets: npt.NDArray[np.uint64]
    bits_left: npt.NDArray[np.uint64]
    @property
    def outcomes(self) -> npt.NDArray[np.str_]: ...
    @property
    def ok(self) -> npt.NDArray[np.bool_]: ...
    @property
    def counts(self) -> npt.NDArray[np.int64]: ...
    @property
    def numbers(self) -> npt.NDArray[np.int64]: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, i: int) -> FrameResult: ...
    @overload
    def __getitem__(self, i: slice) -> list[FrameResult]: ...
    def __iter__(self) -> Iterator[FrameResult]: ...
    def samples_of(self, i: int) -> Samples: ...
    def outcome(self, i: int) -> str: ...
    def error(self, i: int) -> Union[InvalidCodeError, TruncatedError, None]: ...
    def errors(self) -> list[Union[InvalidCodeError, TruncatedError]]: ...
    def tolist(self) -> list[FrameResult]: ...

def decode(data: BytesLike, width: int, count: Optional[int] = None) -> Samples: ...
def encode(samples: Union[Sequence[int], npt.NDArray[np.integer[Any]]], width: int) -> bytes: ...
@overload
def decode_frames(
    frames: Iterable[BytesLike], width: int, threads: Optional[int] = None, first_frame: int = 1,
    as_arrays: Literal[True] = True,
) -> list[FrameResult]: ...
@overload
def decode_frames(
    frames: Iterable[BytesLike], width: int, threads: Optional[int] = None, first_frame: int = 1, *,
    as_arrays: Literal[False],
) -> Frames: ...
def read_container(source: Source) -> Container: ...
def write_container(
    frames: Iterable[BytesLike], width: int, file: Union[None, str, os.PathLike[str], BinaryIO] = None
) -> Union[bytes, int]: ...
@overload
def decode_container(
    source: Source, width: Optional[int] = None, threads: Optional[int] = None, as_arrays: Literal[True] = True
) -> list[FrameResult]: ...
@overload
def decode_container(
    source: Source, width: Optional[int] = None, threads: Optional[int] = None, *, as_arrays: Literal[False]
) -> Frames: ...

class Decoder:
    def __init__(self, width: int) -> None: ...
    def decode(self, chunk: BytesLike, max_samples: Optional[int] = None) -> Samples: ...
    def flush(self) -> Samples: ...
    def reset(self) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def pending_bits(self) -> int: ...
    @property
    def needs_input(self) -> bool: ...

def plot(
    samples: Union[npt.ArrayLike, Sequence[npt.ArrayLike], Mapping[str, npt.ArrayLike]],
    ax: Optional[Axes] = None,
    *,
    labels: Optional[Sequence[str]] = None,
    title: Optional[str] = None,
    xlabel: str = "sample",
    ylabel: str = "value",
    **line_options: Any,
) -> Figure: ...
