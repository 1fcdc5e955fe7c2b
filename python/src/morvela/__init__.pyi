from typing import Any, Iterable, Mapping, Optional, Sequence, Union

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
    samples: Optional[Samples]
    expected: Optional[int]
    def __init__(self, message: str, samples: Optional[Samples] = ..., expected: Optional[int] = ...) -> None: ...

def decode(data: BytesLike, width: int, count: Optional[int] = None) -> Samples: ...
def encode(samples: Union[Sequence[int], npt.NDArray[np.integer[Any]]], width: int) -> bytes: ...
def decode_frames(
    frames: Iterable[BytesLike], width: int, threads: Optional[int] = None
) -> list[Union[Samples, InvalidCodeError]]: ...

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
