"""decode_frames(): many frames, several threads, errors per frame."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import morvela
from conftest import KINDS, series


def _frames(width, count, seed, bad=()):
    rng = np.random.default_rng(seed)
    frames, expected = [], []
    for i in range(count):
        n = int(rng.integers(0, 400))
        x = series(KINDS[i % len(KINDS)], n, seed * 100_000 + i, width)
        frame = morvela.encode(x, width)
        if i in bad:
            frame = frame + b"\x00\x00\x00\x00\x00"
        frames.append(frame)
        expected.append(x)
    return frames, expected


def _cut_inside_a_code(frame, width):
    """The longest start of the frame that ends inside a code."""
    for end in range(len(frame) - 1, 0, -1):
        try:
            morvela.decode(frame[:end], width)
        except morvela.TruncatedError:
            return frame[:end]
    raise AssertionError("no cut of the frame ends inside a code")


# Past 64 threads (2**32 - 1 and beyond included) a call runs on 64.
@pytest.mark.parametrize("threads", [1, 2, None, 64, 65, 2**32 - 1, 10**12])
def test_frames_decode_as_one_by_one(width, threads):
    frames, expected = _frames(width, 800, 1)
    got = morvela.decode_frames(frames, width, threads=threads)
    assert len(got) == len(frames)
    for g, x in zip(got, expected):
        assert g.dtype == x.dtype
        np.testing.assert_array_equal(g, x)


@pytest.mark.parametrize("width", [8, 16])
def test_a_bad_frame_is_reported_in_its_place(width):
    frames, expected = _frames(width, 600, 2, bad={0, 17, 599})
    # Cut inside a code: the samples before the cut, reported truncated.
    frames[300] = _cut_inside_a_code(frames[300], width)
    got = morvela.decode_frames(frames, width, threads=2)
    for i, (g, x) in enumerate(zip(got, expected)):
        if i in (0, 17, 599, 300):
            kind = morvela.TruncatedError if i == 300 else morvela.InvalidCodeError
            assert isinstance(g, kind)
            with pytest.raises(kind) as one:
                morvela.decode(frames[i], width)
            # results[i] is frame i + 1, and the message says so.
            assert g.frame == i + 1 and str(g) == f"frame {i + 1}: {one.value}"
            assert g.bit_offset == one.value.bit_offset
            assert getattr(g, "bits_left", None) == getattr(one.value, "bits_left", None)
            np.testing.assert_array_equal(g.samples, one.value.samples)
            np.testing.assert_array_equal(g.samples, x[:g.samples.size])
            if i != 300:
                np.testing.assert_array_equal(g.samples, x)
        else:
            np.testing.assert_array_equal(g, x)


def test_first_frame_numbers_a_batch_of_a_longer_input():
    frames = [morvela.encode([1, 2, 3], 8), b"\x00\x00", bytes.fromhex("59ed81")]
    got = morvela.decode_frames(frames, 8, first_frame=41)
    assert [g.frame for g in got[1:]] == [42, 43]
    assert str(got[1]).startswith("frame 42: invalid code") and str(got[2]).startswith("frame 43: the stream ends")
    with pytest.raises(ValueError, match="first_frame"):
        morvela.decode_frames(frames, 8, first_frame=0)


def test_a_frame_larger_than_its_first_area():
    # 17 million samples at width 32: more than the 64 MiB area a frame is
    # first given; decoded whole all the same, between small frames.
    big = np.zeros(17_000_000, dtype=np.int32)
    big[::1000] = np.arange(17_000, dtype=np.int32)
    small = np.arange(-50, 50, dtype=np.int32)
    frames = [morvela.encode(small, 32), morvela.encode(big, 32), morvela.encode(small[::-1], 32)]
    got = morvela.decode_frames(frames, 32, threads=2)
    np.testing.assert_array_equal(got[0], small)
    np.testing.assert_array_equal(got[1], big)
    np.testing.assert_array_equal(got[2], small[::-1])


def test_any_iterable_of_bytes_like(width):
    frames, expected = _frames(width, 50, 3)
    kinds = [bytes, bytearray, memoryview, lambda b: np.frombuffer(b, dtype=np.uint8)]
    mixed = [kinds[i % 4](f) for i, f in enumerate(frames)]
    for container in (mixed, tuple(mixed), (f for f in mixed), np.array(mixed + [None], dtype=object)[:-1]):
        got = morvela.decode_frames(container, width)
        for g, x in zip(got, expected):
            np.testing.assert_array_equal(g, x)
    assert morvela.decode_frames([], width) == []
    assert morvela.decode_frames([b""], width)[0].size == 0


def test_from_several_python_threads_at_once():
    jobs = [(w, *_frames(w, 300, 10 + i)) for i, w in enumerate([8, 16, 32, 8, 16, 32, 8, 16])]

    def run(job):
        w, frames, expected = job
        for _ in range(5):
            got = morvela.decode_frames(frames, w, threads=2)
            assert all(np.array_equal(g, x) for g, x in zip(got, expected))
        return True

    with ThreadPoolExecutor(max_workers=4) as pool:
        assert all(pool.map(run, jobs))


def test_thread_counts():
    frames, expected = _frames(16, 200, 4)
    # None and 0: every usable core; more than 64 is lowered to 64.
    for threads in (None, 0, 1, 3, 64, 1000, 10**12):
        got = morvela.decode_frames(frames, 16, threads=threads)
        assert all(np.array_equal(g, x) for g, x in zip(got, expected))
    with pytest.raises(ValueError, match="threads"):
        morvela.decode_frames(frames, 16, threads=-1)


def test_wrong_arguments():
    # Frames are named by their number, from 1.
    with pytest.raises(TypeError, match="frame 3"):
        morvela.decode_frames([b"\x03", bytearray(b"\x03"), "03"], 8)
    with pytest.raises(TypeError, match="frame 2"):
        morvela.decode_frames([b"\x03", 3], 8)
    with pytest.raises(TypeError, match="not one bytes-like"):
        morvela.decode_frames(b"\x03\x03", 8)
    with pytest.raises(TypeError):
        morvela.decode_frames(42, 8)
    with pytest.raises(ValueError):
        morvela.decode_frames([b"\x03"], 12)
