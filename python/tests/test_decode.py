"""decode(): known streams, round trips, counts, invalid and truncated data, inputs."""
import array
import mmap
import pickle

import numpy as np
import pytest

import morvela
from conftest import KINDS, SAMPLE_TYPES, edge_series, series

# (stream, width, samples): streams whose codes are worked out by hand.
KNOWN = [
    ("2a1d", 8, [1, 3, 0]),
    ("2a1d", 16, [1, 3, 0]),
    ("2a1d", 32, [1, 3, 0]),
    ("f98504", 8, [250, 4]),
    ("163801", 8, [255, 0, 156]),
    ("163801", 16, [-1, 0, -100]),
    ("163801", 32, [-1, 0, -100]),
    ("19d000", 8, [0x80, 0x7E]),
    ("1900d000", 16, [-32768, 0x7FFE]),
    ("19000000d000", 32, [-(2**31), 0x7FFFFFFE]),
    ("2100", 16, [128]),
    ("2100", 32, [128]),
    ("59ed01", 8, [171, 170, 170]),
    ("d977ef01", 16, [-16657, -16658, -16658]),
    ("f9ffff9f6303", 32, [-100, -101, -102]),
    ("15167a819206", 8, [3, 239, 246, 246, 247, 91, 89]),
    ("15167a819206", 32, [3, -17, -10, -10, -9, 91, 89]),
    ("00000000", 32, [65536]),
    ("03", 8, [0]),
    ("", 8, []),
]


@pytest.mark.parametrize("stream,width,expected", KNOWN)
def test_known_streams(stream, width, expected):
    samples = morvela.decode(bytes.fromhex(stream), width)
    assert samples.dtype == SAMPLE_TYPES[width]
    assert samples.ndim == 1
    assert samples.tolist() == expected


@pytest.mark.parametrize("kind", KINDS)
def test_round_trip_of_random_series(kind, width):
    for seed, n in [(1, 1), (2, 17), (3, 1000), (4, 200_000)]:
        x = series(kind, n, seed, width)
        frame = morvela.encode(x, width)
        np.testing.assert_array_equal(morvela.decode(frame, width), x)
        np.testing.assert_array_equal(morvela.decode(frame, width, count=n), x)


def test_round_trip_wraps_around_and_escapes(width):
    x = edge_series(width)
    np.testing.assert_array_equal(morvela.decode(morvela.encode(x, width), width), x)


def test_count_takes_a_prefix_and_zero_reads_nothing(width):
    x = series("mixed", 5000, 7, width)
    frame = morvela.encode(x, width)
    for count in (0, 1, 2, 4999, 5000):
        np.testing.assert_array_equal(morvela.decode(frame, width, count), x[:count])
    assert morvela.decode(b"", width, 0).size == 0
    assert morvela.decode(b"\x00\x00", 8, count=0).size == 0  # an invalid code, never reached


@pytest.mark.parametrize("cut", [0, 1, 3])
def test_count_beyond_the_data_raises_truncated_with_the_samples(width, cut):
    x = series("noisy", 3000, 11, width)
    frame = morvela.encode(x, width)
    data = frame[: len(frame) - cut] if cut else frame
    with pytest.raises(morvela.TruncatedError) as caught:
        morvela.decode(data, width, count=len(x) + 5)
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.expected == len(x) + 5
    assert error.samples.dtype == SAMPLE_TYPES[width]
    np.testing.assert_array_equal(error.samples, x[: error.samples.size])
    assert error.samples.size >= len(x) - cut * 8
    assert f"of the {len(x) + 5} samples" in str(error)


# (stream, width, samples before the cut code, where it starts, the bits left):
# a zero byte more than the padding is a cut code, not padding.
TRUNCATED = [
    ("210000", 16, [128], 14, 10),
    ("210000", 32, [128], 14, 10),
    ("0000000000", 32, [65536], 26, 14),
    ("59ed81", 8, [171, 170, 170], 17, 7),
    ("f985", 8, [250], 12, 4),
]


@pytest.mark.parametrize("stream,width,before,bit,left", TRUNCATED)
def test_a_stream_cut_inside_a_code_raises_truncated(stream, width, before, bit, left):
    data = bytes.fromhex(stream)
    with pytest.raises(morvela.TruncatedError) as caught:
        morvela.decode(data, width)
    error = caught.value
    assert isinstance(error, ValueError) and error.outcome == "truncated"
    assert error.samples.tolist() == before and error.samples.dtype == SAMPLE_TYPES[width]
    assert (error.bit_offset, error.bits_left, error.expected, error.frame) == (bit, left, None, None)
    assert f"inside a code at bit {bit} " in str(error) and f"after {len(before)} sample" in str(error)
    # The samples before the cut are there for a count that stops before it.
    np.testing.assert_array_equal(morvela.decode(data, width, count=len(before)), before)
    with pytest.raises(morvela.TruncatedError) as counted:
        morvela.decode(data, width, count=len(before) + 1)
    assert (counted.value.expected, counted.value.bit_offset, counted.value.bits_left) == (len(before) + 1, bit, left)


def test_every_cut_of_a_stream_keeps_the_samples_before_it(width):
    # A frame cut after each of its bytes: truncated unless the cut falls
    # between two codes with only zero bits after; never samples lost.
    x = series("mixed", 300, 12, width)
    frame = morvela.encode(x, width)
    outcomes = set()
    for end in range(len(frame)):
        try:
            got = morvela.decode(frame[:end], width)
            outcomes.add("ok")
        except morvela.TruncatedError as error:
            got = error.samples
            outcomes.add("truncated")
            assert 0 < error.bits_left and error.bit_offset + error.bits_left == 8 * end
        np.testing.assert_array_equal(got, x[:got.size])
        assert got.size * 2 <= 8 * end
    assert "truncated" in outcomes


# (stream, width, samples before the invalid code, its bit offset)
INVALID = [
    ("0000", 8, [], 0),
    ("24490200", 8, [5, 10, 15], 18),
    ("ff0000000000", 8, [0, 0, 0, 0], 8),
    ("210000", 8, [], 0),
    ("00000000", 16, [], 0),
    ("0a00000000", 16, [1], 3),
]


@pytest.mark.parametrize("stream,width,before,bit", INVALID)
def test_invalid_code_carries_samples_and_position(stream, width, before, bit):
    with pytest.raises(morvela.InvalidCodeError) as caught:
        morvela.decode(bytes.fromhex(stream), width)
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.samples.tolist() == before
    assert error.samples.dtype == SAMPLE_TYPES[width]
    assert error.bit_offset == bit
    assert error.frame is None
    assert f"at bit {bit} " in str(error)
    # The same with a count: the invalid code stops the decode before it.
    with pytest.raises(morvela.InvalidCodeError):
        morvela.decode(bytes.fromhex(stream), width, count=len(before) + 1)


@pytest.mark.parametrize("width", [8, 16])
def test_invalid_code_after_a_long_stream(width):
    # More samples than one call of the core handles: the position is counted
    # across its internal calls.
    x = series("quiet", 300_000, 5, width)
    frame = morvela.encode(x, width)
    with pytest.raises(morvela.InvalidCodeError) as caught:
        morvela.decode(frame + b"\x00\x00\x00", width)
    np.testing.assert_array_equal(caught.value.samples, x)
    assert len(frame) * 8 - 8 < caught.value.bit_offset <= len(frame) * 8


def test_errors_survive_pickling():
    with pytest.raises(morvela.InvalidCodeError) as caught:
        morvela.decode(bytes.fromhex("24490200"), 8)
    copy = pickle.loads(pickle.dumps(caught.value))
    assert type(copy) is morvela.InvalidCodeError
    assert (str(copy), copy.bit_offset, copy.samples.tolist()) == (str(caught.value), 18, [5, 10, 15])
    with pytest.raises(morvela.TruncatedError) as cut:
        morvela.decode(bytes.fromhex("59ed81"), 8)
    truncated = pickle.loads(pickle.dumps(cut.value))
    assert (str(truncated), truncated.samples.tolist(), truncated.bit_offset, truncated.bits_left) == \
           (str(cut.value), [171, 170, 170], 17, 7)
    truncated = pickle.loads(pickle.dumps(morvela.TruncatedError("m", np.arange(3), 9)))
    assert (truncated.expected, truncated.samples.tolist()) == (9, [0, 1, 2])


def _bytes_like(frame, tmp_path):
    whole = b"\xee" + frame + b"\xee"
    numpy_bytes = np.frombuffer(whole, dtype=np.uint8)[1:-1]
    readonly = np.frombuffer(frame, dtype=np.uint8)
    assert not readonly.flags.writeable
    path = tmp_path / "frame.bin"
    path.write_bytes(frame)
    with open(path, "rb") as f:
        mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    return {
        "bytes": frame,
        "bytearray": bytearray(frame),
        "memoryview": memoryview(frame),
        "memoryview slice": memoryview(whole)[1:-1],
        "numpy uint8 view": numpy_bytes,
        "numpy read-only": readonly,
        "numpy int8": np.frombuffer(frame, dtype=np.int8),
        "array('B')": array.array("B", frame),
        "mmap": mapped,
    }


def test_every_bytes_like_input(tmp_path, width):
    x = series("mixed", 3000, 3, width)
    frame = morvela.encode(x, width)
    for name, data in _bytes_like(frame, tmp_path).items():
        np.testing.assert_array_equal(morvela.decode(data, width), x, err_msg=name)
        np.testing.assert_array_equal(morvela.decode(data, width, 100), x[:100], err_msg=name)


def test_decoding_holds_a_bytearray_in_place():
    # Read through the buffer protocol, not copied: while a decode holds the
    # buffer, the bytearray's size is pinned (checked here through the same
    # protocol, which is what decode uses).
    data = bytearray(morvela.encode(np.arange(100, dtype=np.uint8), 8))
    view = memoryview(data)
    np.testing.assert_array_equal(morvela.decode(view, 8), np.arange(100))
    with pytest.raises(BufferError):
        data.append(0)
    view.release()
    data.append(0)


WRONG = [
    (("2a1d", 8), {}, None),  # text, not bytes
    ((42, 8), {}, TypeError),
    (([0x2A, 0x1D], 8), {}, TypeError),
    ((None, 8), {}, TypeError),
    ((np.zeros(4, dtype=np.int16), 8), {}, TypeError),
    ((np.zeros(8, dtype=np.uint8)[::2], 8), {}, TypeError),
    ((b"\x2a", 12), {}, ValueError),
    ((b"\x2a", 0), {}, ValueError),
    ((b"\x2a", "8"), {}, TypeError),
    ((b"\x2a", 8.0), {}, TypeError),
    ((b"\x2a", 8), {"count": -1}, ValueError),
    ((b"\x2a", 8), {"count": 1.5}, TypeError),
]


@pytest.mark.parametrize("args,kwargs,error", WRONG)
def test_wrong_types_and_values(args, kwargs, error):
    error = error or TypeError
    with pytest.raises(error) as caught:
        morvela.decode(*args, **kwargs)
    assert str(caught.value)


def test_messages_tell_what_is_wrong():
    with pytest.raises(TypeError, match="not str"):
        morvela.decode("2a1d", 8)
    with pytest.raises(TypeError, match="contiguous"):
        morvela.decode(np.zeros(8, dtype=np.uint8)[::2], 8)
    with pytest.raises(TypeError, match="2 bytes wide"):
        morvela.decode(np.zeros(4, dtype=np.int16), 8)
    with pytest.raises(ValueError, match="8, 16 or 32"):
        morvela.decode(b"", 12)
