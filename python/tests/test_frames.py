"""decode_frames(): many frames, several threads, errors per frame."""
import pickle
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import morvela
from conftest import KINDS, SAMPLE_TYPES, series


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


# ---------------------------------------------------------------- Frames

def _mixed_frames(width, count, seed):
    """Frames of every outcome in random order: whole ones (empty ones
    among them), ones holding an invalid code, ones cut inside a code, and a
    frame cut by its container (a CutFrame) whose bytes end between codes."""
    rng = np.random.default_rng(seed)
    frames, kinds = [], []
    for i in range(count):
        x = series(KINDS[i % len(KINDS)], int(rng.integers(0, 120)), seed * 1000 + i, width)
        frame = morvela.encode(x, width)
        kind = ("ok", "ok", "invalid", "truncated", "cut")[int(rng.integers(0, 5))]
        if kind == "invalid" and width < 32:
            frame = frame + b"\x00\x00\x00\x00\x00"
        elif kind == "truncated" and len(frame) > 8:  # long enough to be cut inside a code
            frame = _cut_inside_a_code(frame, width)
        elif kind == "cut":
            frame = morvela.CutFrame(frame, len(frame) + int(rng.integers(1, 100)))
        frames.append(frame)
    return frames


def _same(packed, listed):
    """A Frames item against the list API's item."""
    assert type(packed) is type(listed)
    if isinstance(listed, np.ndarray):
        assert packed.dtype == listed.dtype
        np.testing.assert_array_equal(packed, listed)
    else:
        assert (str(packed), packed.frame, packed.bit_offset, getattr(packed, "bits_left", None)) == \
               (str(listed), listed.frame, listed.bit_offset, getattr(listed, "bits_left", None))
        assert packed.samples.dtype == listed.samples.dtype
        np.testing.assert_array_equal(packed.samples, listed.samples)


@pytest.mark.parametrize("threads", [1, 2, 0])
def test_frames_object_gives_what_the_list_gives(width, threads):
    frames = _mixed_frames(width, 700, width + threads)
    first = 1 + threads * 1000
    listed = morvela.decode_frames(frames, width, threads=threads, first_frame=first)
    packed = morvela.decode_frames(frames, width, threads=threads, first_frame=first, as_arrays=False)
    assert isinstance(packed, morvela.Frames) and len(packed) == len(frames)
    assert (packed.width, packed.first_frame) == (width, first)
    assert packed.samples.dtype == SAMPLE_TYPES[width] and packed.samples.ndim == 1
    assert packed.offsets.dtype == np.int64 and packed.offsets.shape == (len(frames) + 1,)
    assert packed.offsets[0] == 0 and packed.offsets[-1] == packed.samples.size
    assert np.array_equal(packed.counts, np.diff(packed.offsets))
    assert np.array_equal(packed.numbers, np.arange(first, first + len(frames)))
    outcomes = []
    for i, (frame, item) in enumerate(zip(frames, listed)):
        _same(packed[i], item)
        _same(packed[i - len(frames)], item)  # negative indices count from the end
        outcome = "ok" if isinstance(item, np.ndarray) else item.outcome
        outcomes.append(outcome)
        assert packed.outcome(i) == outcome
        # The one array holds every frame's samples, whole or not.
        own = item if outcome == "ok" else item.samples
        np.testing.assert_array_equal(packed.samples[packed.offsets[i]:packed.offsets[i + 1]], own)
        np.testing.assert_array_equal(packed.samples_of(i), own)
        if outcome == "ok":
            assert packed.error(i) is None
            # A whole frame: its last code ends at bit_offsets, then padding.
            assert packed.bit_offsets[i] + packed.bits_left[i] == 8 * len(frame) and packed.bits_left[i] < 8
        else:
            assert (packed.bit_offsets[i], packed.bits_left[i]) == (item.bit_offset, getattr(item, "bits_left", 0))
    assert packed.outcomes.tolist() == outcomes
    assert np.array_equal(packed.ok, np.array(outcomes) == "ok")
    assert {"ok", "truncated", "invalid"} <= set(outcomes) or width == 32
    assert [str(e) for e in packed.errors()] == [str(e) for e in listed if not isinstance(e, np.ndarray)]
    for got, item in zip(packed.tolist(), listed):
        _same(got, item)
    for got, item in zip(packed[5:40:3], listed[5:40:3]):
        _same(got, item)
    assert repr(packed).startswith(f"<morvela.Frames: frames {first}..{first + len(frames) - 1} (")


def test_frames_views_and_errors():
    frames = [morvela.encode([1, 2, 3], 8), bytes.fromhex("24490200"), b"", bytes.fromhex("59ed81")]
    packed = morvela.decode_frames(frames, 8, as_arrays=False)
    # A whole frame is a view into the one array, not a copy.
    assert packed[0].base is not None and np.shares_memory(packed[0], packed.samples)
    # An error's samples are its own, as those of the list API.
    error = packed[1]
    assert isinstance(error, morvela.InvalidCodeError) and not np.shares_memory(error.samples, packed.samples)
    assert str(error) == "frame 2: invalid code at bit 18 (byte 2, bit 2) of a stream of 8-bit samples, after 3 samples"
    assert packed[2].size == 0 and packed.outcomes.tolist() == ["ok", "invalid", "ok", "truncated"]
    assert packed.samples.tolist() == [1, 2, 3, 5, 10, 15, 171, 170, 170]
    assert packed.offsets.tolist() == [0, 3, 6, 6, 9]
    # The figures that place and describe the frames are read-only, the
    # samples are not.
    for figures in (packed.offsets, packed.outcomes, packed.bit_offsets, packed.bits_left):
        with pytest.raises(ValueError, match="read-only"):
            figures[0] = figures[1]
    packed[0][0] = 7
    assert packed.samples[0] == 7
    # Pickled (as Dask sends results between processes), whole and read-only
    # where it was.
    again = pickle.loads(pickle.dumps(packed))
    assert type(again) is morvela.Frames and repr(again) == repr(packed)
    assert again.samples.tolist() == packed.samples.tolist() and str(again[1]) == str(packed[1])
    assert not again.offsets.flags.writeable and not again.bits_left.flags.writeable
    assert repr(packed) == "<morvela.Frames: frames 1..4 (2 ok, 1 truncated, 1 invalid), 9 samples of 8 bits>"
    for bad in (4, -5):
        with pytest.raises(IndexError):
            packed[bad]
    with pytest.raises(TypeError, match="integers or slices"):
        packed["0"]
    empty = morvela.decode_frames([], 16, as_arrays=False)
    assert len(empty) == 0 and empty.samples.dtype == np.int16 and empty.offsets.tolist() == [0]
    assert empty.tolist() == [] and empty.outcomes.size == 0
    assert repr(empty) == "<morvela.Frames: no frame (0 ok, 0 truncated, 0 invalid), 0 samples of 16 bits>"


def test_frames_with_a_frame_larger_than_a_first_area():
    # A frame that could hold more samples than decode reserves at first is
    # decoded on its own between the groups of small frames around it.
    big = series("quiet", 14_000_000, 7, 32)
    small = [morvela.encode(series("noisy", 50 + i, i, 32), 32) for i in range(40)]
    frames = small[:20] + [morvela.encode(big, 32)] + small[20:] + [small[0] + b"\xff"]
    assert 4 * len(frames[20]) * 4 > 64 << 20
    for threads in (1, 2):
        packed = morvela.decode_frames(frames, 32, threads=threads, as_arrays=False)
        listed = morvela.decode_frames(frames, 32, threads=threads)
        for i in range(len(frames)):
            _same(packed[i], listed[i])
        np.testing.assert_array_equal(packed[20], big)


def test_frames_over_many_groups():
    # More frames than one group holds: the groups' samples follow one
    # another in the one array, and a frame that alone fills more than a
    # group's area (but less than a first area) sits among them.
    rng = np.random.default_rng(11)
    xs = [series(KINDS[i % 3], int(rng.integers(200, 1200)), i, 8) for i in range(9000)]
    frames = [morvela.encode(x, 8) for x in xs]
    for i in rng.choice(len(frames), 300, replace=False):
        frames[i] = frames[i] + b"\x00\x00\x00\x00\x00" if i % 2 else _cut_inside_a_code(frames[i], 8)
    large = series("noisy", 6_000_000, 5, 8)
    frames.insert(4500, morvela.encode(large, 8))
    assert 4 * sum(map(len, frames)) > 3 * (8 << 20) and 4 * len(frames[4500]) > (8 << 20)
    for threads in (1, 2):
        packed = morvela.decode_frames(frames, 8, threads=threads, as_arrays=False)
        listed = morvela.decode_frames(frames, 8, threads=threads)
        assert packed.offsets[-1] == packed.samples.size
        for i in range(len(frames)):
            _same(packed[i], listed[i])
        np.testing.assert_array_equal(packed[4500], large)
        assert sorted(np.flatnonzero(~packed.ok).tolist()) == \
               [i for i, item in enumerate(listed) if not isinstance(item, np.ndarray)]
