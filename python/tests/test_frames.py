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
    got = morvela.decode_frames(frames, width, threads=2)
    for i, (g, x) in enumerate(zip(got, expected)):
        if i in (0, 17, 599):
            assert isinstance(g, morvela.InvalidCodeError)
            with pytest.raises(morvela.InvalidCodeError) as one:
                morvela.decode(frames[i], width)
            assert g.frame == i and f"frame {i}:" in str(g)
            assert g.bit_offset == one.value.bit_offset
            np.testing.assert_array_equal(g.samples, x)
        else:
            np.testing.assert_array_equal(g, x)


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


def test_wrong_arguments():
    with pytest.raises(TypeError, match="frame 2"):
        morvela.decode_frames([b"\x03", bytearray(b"\x03"), "03"], 8)
    with pytest.raises(TypeError, match="frame 1"):
        morvela.decode_frames([b"\x03", 3], 8)
    with pytest.raises(TypeError, match="not one bytes-like"):
        morvela.decode_frames(b"\x03\x03", 8)
    with pytest.raises(TypeError):
        morvela.decode_frames(42, 8)
    with pytest.raises(ValueError):
        morvela.decode_frames([b"\x03"], 12)
    with pytest.raises(ValueError):
        morvela.decode_frames([b"\x03"], 8, threads=0)
