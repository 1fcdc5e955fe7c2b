"""encode(): shortest codes, accepted containers, range and type refusals."""
import numpy as np
import pytest

import morvela
from conftest import KINDS, SAMPLE_TYPES, edge_series, series

# (samples, width, frame): the shortest codes, zero padding.
KNOWN = [
    ([1, 3, 0], 8, "2a1d"),
    ([1, 3, 0], 32, "2a1d"),
    ([250, 4], 8, "1c12"),  # -6 then +10: classes 3 and 4
    ([0x80, 0x7E], 8, "19d000"),
    ([-32768, 0x7FFE], 16, "1900d000"),
    ([-(2**31), 0x7FFFFFFE], 32, "19000000d000"),
    ([255, 0, 156], 8, "56e600"),  # the escape (12 bits) beats class 7 (13 bits) for -100
    ([-1, 0, -100], 16, "163801"),
    ([0], 8, "03"),
    ([], 8, ""),
]


@pytest.mark.parametrize("samples,width,frame", KNOWN)
def test_shortest_codes(samples, width, frame):
    assert morvela.encode(samples, width).hex() == frame


@pytest.mark.parametrize("kind", KINDS)
def test_containers_of_integers_encode_alike(kind, width):
    x = series(kind, 2000, 9, width)
    expected = morvela.encode(x, width)
    assert isinstance(expected, bytes)
    as_int64 = x.astype(np.int64)
    variants = {
        "list": x.tolist(),
        "tuple": tuple(x.tolist()),
        "int64": as_int64,
        "uint64" if width == 8 else "int64 again": as_int64.astype(np.uint64) if width == 8 else as_int64,
        "strided": np.repeat(x, 2)[::2],
        "big-endian": x.astype(x.dtype.newbyteorder(">")),
        "objects": np.array(x.tolist(), dtype=object),
    }
    for name, value in variants.items():
        assert morvela.encode(value, width) == expected, name


def test_narrower_integer_types_are_widened():
    assert morvela.encode(np.array([-5, 7], dtype=np.int8), 16) == morvela.encode([-5, 7], 16)
    assert morvela.encode(np.array([65535], dtype=np.uint16), 32) == morvela.encode([65535], 32)
    assert morvela.encode(np.array([200], dtype=np.int16), 8) == morvela.encode([200], 8)


def test_edge_values_round_trip(width):
    x = edge_series(width)
    np.testing.assert_array_equal(morvela.decode(morvela.encode(x.tolist(), width), width), x)


# (samples, width, index of the first value the width cannot hold)
OUT_OF_RANGE = [
    ([0, 256], 8, 1),
    ([-1], 8, 0),
    (np.array([3, 4, -1], dtype=np.int16), 8, 2),
    ([0, 0, 32768], 16, 2),
    ([-32769], 16, 0),
    ([2**31], 32, 0),
    ([0, -(2**31) - 1], 32, 1),
    (np.array([1, 2**64 - 1], dtype=np.uint64), 32, 1),
    (np.array([2**63], dtype=np.uint64), 8, 0),
    ([1, 2, 2**70], 32, 2),
    (np.array([0, 70000], dtype=np.int64), 16, 1),
]


@pytest.mark.parametrize("samples,width,index", OUT_OF_RANGE)
def test_out_of_range_names_the_index(samples, width, index):
    with pytest.raises(ValueError, match=f"index {index} ") as caught:
        morvela.encode(samples, width)
    assert f"{width}-bit" in str(caught.value)


NOT_INTEGERS = [
    [1.0, 2.0],
    np.array([1.5]),
    np.array([True, False]),
    ["1", "2"],
    np.array(["a"]),
    [1, None],
    np.array([1, 2.5], dtype=object),
    None,
    5,
    b"\x01\x02",
    "12",
    np.array([1 + 2j]),
]


@pytest.mark.parametrize("samples", NOT_INTEGERS, ids=lambda s: type(s).__name__ + ":" + repr(s)[:20])
def test_non_integers_are_refused_with_type_error(samples):
    with pytest.raises(TypeError):
        morvela.encode(samples, 8)


@pytest.mark.parametrize("width,error", [(12, ValueError), (0, ValueError), ("8", TypeError), (8.0, TypeError),
                                         (True, TypeError)])
def test_wrong_width(width, error):
    with pytest.raises(error):
        morvela.encode([1, 2], width)


def test_more_than_one_dimension_is_refused():
    with pytest.raises(ValueError, match="one-dimensional"):
        morvela.encode(np.zeros((2, 3), dtype=np.uint8), 8)


def test_dtype_of_decoded_samples_matches_width(width):
    assert morvela.decode(morvela.encode([1, 2, 3], width), width).dtype == SAMPLE_TYPES[width]
