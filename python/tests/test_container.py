"""Containers: write_container / read_container round trips, decode_container,
and files that cannot be read on."""
import io
import os
import pickle

import numpy as np
import pytest

import morvela
from conftest import KINDS, SAMPLE_TYPES, series

HEADER = {8: bytes.fromhex("894d564601080000"), 16: bytes.fromhex("894d564601100000"),
          32: bytes.fromhex("894d564601200000")}


def _series_set(width, count, seed):
    """Series of many lengths, empty ones included; lengths whose frames need
    length prefixes of one, two and three bytes."""
    rng = np.random.default_rng(seed)
    lengths = [0, 1, 0, 40, 500, 3000, 70_000] + [int(n) for n in rng.integers(0, 300, count)]
    return [series(KINDS[i % len(KINDS)], n, seed * 1000 + i, width) for i, n in enumerate(lengths)]


def test_round_trip_at_each_width(width, tmp_path):
    xs = _series_set(width, 200, width)
    frames = [morvela.encode(x, width) for x in xs]
    assert {len(f) for f in frames} >= {0} and max(len(f) for f in frames) >= 2**14  # 3-byte prefixes
    data = morvela.write_container(frames, width)
    assert data[:8] == HEADER[width]
    path = tmp_path / "series.mvf"
    assert morvela.write_container(iter(frames), width, path) == len(data)  # any iterable, to a path
    assert path.read_bytes() == data
    f = io.BytesIO()
    assert morvela.write_container(frames, width, f) == len(data)
    assert f.getvalue() == data
    for source in (data, path, str(path), io.BytesIO(data), memoryview(data), np.frombuffer(data, np.uint8)):
        got_width, got_frames = morvela.read_container(source)
        assert got_width == width and got_frames == frames
        assert not any(isinstance(g, morvela.CutFrame) for g in got_frames)
    decoded = morvela.decode_container(path)
    assert len(decoded) == len(xs)
    for got, x in zip(decoded, xs):
        assert got.dtype == SAMPLE_TYPES[width]
        np.testing.assert_array_equal(got, x)


def test_containers_of_no_frame_and_of_empty_frames():
    assert morvela.write_container([], 16) == HEADER[16]
    assert morvela.read_container(HEADER[16]) == (16, [])
    assert morvela.decode_container(HEADER[16]) == []
    data = morvela.write_container([b"", b""], 8)
    assert data == HEADER[8] + b"\x00\x00"
    assert [d.size for d in morvela.decode_container(data)] == [0, 0]


def test_a_file_without_the_magic_is_one_plain_frame(width):
    x = series("noisy", 1000, 3, width)
    frame = morvela.encode(x, width)
    for data in (frame, b"", b"\x89", b"\x89MV"):  # the last two: the magic's start, cut
        assert morvela.read_container(data) == (None, [data])
    np.testing.assert_array_equal(morvela.decode_container(frame, width)[0], x)
    with pytest.raises(ValueError, match="plain frame.*pass width"):
        morvela.decode_container(frame)


def test_the_width_is_checked_against_the_header():
    data = morvela.write_container([morvela.encode([1, 2, 3], 16)], 16)
    assert morvela.decode_container(data, 16)[0].tolist() == [1, 2, 3]
    with pytest.raises(ValueError, match="16-bit frames, not the 8-bit") as caught:
        morvela.decode_container(data, 8)
    assert not isinstance(caught.value, morvela.ContainerError)


def _container(width, frames):
    return morvela.write_container(frames, width)


# (name, file, frame named by the error or None, whole frames before it, words of the message)
UNREADABLE = [
    ("cut header", HEADER[8][:6], None, 0, "header is cut short"),
    ("version 2", HEADER[8][:4] + b"\x02" + HEADER[8][5:], None, 0, "version is not 1"),
    ("width 12", HEADER[8][:5] + b"\x0c\x00\x00", None, 0, "width is not 8, 16 or 32"),
    ("reserved", HEADER[8][:7] + b"\x01", None, 0, "reserved header bytes are not 0"),
    ("cut length", _container(8, [b"\x03", b"\x03"]) + b"\x85", 3, 2, "ends inside a frame's length"),
    ("cut long length", _container(8, [b"\x03"]) + b"\x80\x80\x80", 2, 1, "ends inside a frame's length"),
    ("11-byte length", _container(8, [b"\x03"]) + b"\xff" * 10 + b"\x01", 2, 1, "at most 10 bytes"),
    ("length beyond 64 bits", _container(8, [b"\x03"] * 3) + b"\xff" * 9 + b"\x02", 4, 3, "64 bits"),
]


@pytest.mark.parametrize("name,data,frame,before,words", UNREADABLE, ids=[u[0] for u in UNREADABLE])
def test_a_file_that_cannot_be_read_on(name, data, frame, before, words):
    for source in (data, io.BytesIO(data)):
        with pytest.raises(morvela.ContainerError, match=words) as caught:
            morvela.read_container(source)
        error = caught.value
        assert isinstance(error, ValueError)
        assert error.frame == frame and len(error.frames) == before
        assert str(error).startswith(f"frame {frame}: ") == (frame is not None)
        with pytest.raises(morvela.ContainerError) as decoded:
            morvela.decode_container(data, 8)
        # Nothing read is lost: the frames before it, decoded.
        assert [r.tolist() for r in decoded.value.results or []] == [[0]] * before
        with pytest.raises(morvela.ContainerError) as packed:
            morvela.decode_container(data, 8, as_arrays=False)
        if packed.value.results is not None:
            assert isinstance(packed.value.results, morvela.Frames)
            assert packed.value.results.samples.tolist() == [0] * before
    again = pickle.loads(pickle.dumps(error))
    assert (str(again), again.frame) == (str(error), error.frame)


def test_a_file_that_ends_inside_a_frame():
    x = series("mixed", 400, 5, 16)
    whole = morvela.encode(x, 16)
    data = morvela.write_container([whole, whole], 16)
    for cut in (1, 2, len(whole) // 2, len(whole) - 1):
        width, frames = morvela.read_container(data[:-cut])
        last = frames[-1]
        assert isinstance(last, morvela.CutFrame) and last.length == len(whole)
        assert bytes(last) == whole[:-cut] and frames[0] == whole
        assert pickle.loads(pickle.dumps(last)).length == len(whole)
        # Truncated even where the bytes end between two codes; as a list
        # item or from a Frames object alike.
        packed = morvela.decode_container(data[:-cut], as_arrays=False)
        assert packed.outcomes.tolist() == ["ok", "truncated"]
        for result in (morvela.decode_frames(frames, width)[1], morvela.decode_container(data[:-cut])[1],
                       packed[1], packed.error(1)):
            assert isinstance(result, morvela.TruncatedError) and result.frame == 2
            assert f"frame 2: the container ends inside the frame, after {len(whole) - cut} of its " \
                   f"{len(whole)} bytes" in str(result)
            np.testing.assert_array_equal(result.samples, x[:result.samples.size])
        with pytest.raises(morvela.TruncatedError):
            morvela.decode(last, 16)
        # A count the bytes hold is decoded as asked.
        n = result.samples.size
        np.testing.assert_array_equal(morvela.decode(last, 16, count=n), x[:n])
        with pytest.raises(ValueError, match="frame 2 is cut short"):
            morvela.write_container(frames, 16)
        assert morvela.write_container([frames[0], bytes(last)], 16)[-len(last):] == bytes(last)
    # A frame whose length says nothing is left to read, when the file ends.
    width, frames = morvela.read_container(data[:-len(whole)])
    assert isinstance(frames[-1], morvela.CutFrame) and frames[-1] == b"" and frames[-1].length == len(whole)


def test_writing_to_a_path_replaces_it_only_when_every_frame_is_written(tmp_path):
    path = tmp_path / "kept.mvf"
    path.write_bytes(b"what was there")

    def frames():
        yield b"\x03"
        yield "not bytes"

    with pytest.raises(TypeError, match="frame 2"):
        morvela.write_container(frames(), 8, path)
    assert path.read_bytes() == b"what was there"
    assert os.listdir(tmp_path) == ["kept.mvf"]
    morvela.write_container([b"\x03"], 8, path)
    assert path.read_bytes() == HEADER[8] + b"\x01\x03"
    assert os.listdir(tmp_path) == ["kept.mvf"]


def test_wrong_arguments(tmp_path):
    with pytest.raises(ValueError, match="8, 16 or 32"):
        morvela.write_container([b"\x03"], 12)
    with pytest.raises(TypeError, match="not one bytes-like"):
        morvela.write_container(b"\x03\x03", 8)
    with pytest.raises(TypeError, match="frame 3"):
        morvela.write_container([b"", b"", 5], 8)
    with pytest.raises(TypeError, match="path or a binary file"):
        morvela.write_container([], 8, 42)
    with pytest.raises(TypeError, match="source must be"):
        morvela.read_container(42)
    path = tmp_path / "f.mvf"
    path.write_bytes(HEADER[8])
    with open(path) as text:
        with pytest.raises(TypeError, match="binary mode"):
            morvela.read_container(text)
    with pytest.raises(FileNotFoundError):
        morvela.read_container(tmp_path / "missing.mvf")
