"""Decoder: a stream fed in pieces gives what one decode gives."""
import numpy as np
import pytest

import morvela
from conftest import KINDS, series


def _splits(data, rng, most):
    """data cut at random places, with some empty pieces."""
    pieces, at = [], 0
    while at < len(data):
        n = int(rng.integers(0, most + 1))
        pieces.append(data[at:at + n])
        at += n
    return pieces


def _feed(decoder, pieces, rng=None, max_samples=None):
    out = []
    for piece in pieces:
        limit = None if max_samples is None else int(rng.integers(0, max_samples + 1))
        out.append(decoder.decode(piece, limit))
        while not decoder.needs_input:
            out.append(decoder.decode(b"", None if max_samples is None else int(rng.integers(1, max_samples + 1))))
    return np.concatenate(out) if out else np.array([])


@pytest.mark.parametrize("kind", KINDS)
def test_random_splits_give_the_one_shot_samples(kind, width):
    rng = np.random.default_rng(1000 + width)
    for seed, n, most in [(1, 3000, 1), (2, 3000, 7), (3, 20_000, 200), (4, 100_000, 70_000)]:
        x = series(kind, n, seed, width)
        frame = morvela.encode(x, width)
        d = morvela.Decoder(width)
        got = _feed(d, _splits(frame, rng, most))
        np.testing.assert_array_equal(got, x)
        assert got.dtype == x.dtype
        assert d.pending_bits < 8  # the padding of the last byte
        assert d.flush().size == 0


def test_max_samples_holds_the_rest_back(width):
    rng = np.random.default_rng(7)
    x = series("mixed", 20_000, 8, width)
    frame = morvela.encode(x, width)
    d = morvela.Decoder(width)
    got = _feed(d, _splits(frame, rng, 500), rng, max_samples=300)
    np.testing.assert_array_equal(got, x)


def test_flush_returns_what_max_samples_kept():
    x = np.arange(100, dtype=np.uint8)
    d = morvela.Decoder(8)
    first = d.decode(morvela.encode(x, 8), max_samples=10)
    assert first.tolist() == list(range(10)) and not d.needs_input
    np.testing.assert_array_equal(d.flush(), x[10:])
    assert d.pending_bits == 0 and d.needs_input


def test_pieces_of_every_bytes_like_type():
    x = series("noisy", 5000, 4, 16)
    frame = morvela.encode(x, 16)
    kinds = [bytes, bytearray, memoryview, lambda b: np.frombuffer(b, dtype=np.uint8)]
    rng = np.random.default_rng(3)
    pieces = [kinds[i % 4](p) for i, p in enumerate(_splits(frame, rng, 90))]
    np.testing.assert_array_equal(_feed(morvela.Decoder(16), pieces), x)


def test_pending_bits_follow_the_unfinished_code():
    d = morvela.Decoder(8)
    # 2A: +1 (010), +2 (10100): the byte is used up.
    assert d.decode(b"\x2a").tolist() == [1, 3]
    assert d.pending_bits == 0
    # 1D: -3 (10111), then 3 bits of padding.
    assert d.decode(b"\x1d").tolist() == [0]
    assert d.pending_bits == 3


def test_unfinished_code_at_the_end_raises_truncated_on_flush():
    frame = morvela.encode([0, 200, 201], 8)  # 11, an escape (12 bits), 010
    d = morvela.Decoder(8)
    assert d.decode(frame[:1]).tolist() == [0]
    assert d.pending_bits == 6
    with pytest.raises(morvela.TruncatedError, match="inside a code") as caught:
        d.flush()
    error = caught.value
    assert error.samples.size == 0 and (error.bit_offset, error.bits_left) == (2, 6)
    assert "after 1 sample:" in str(error)  # every sample of the stream counted
    # A new stream starts all the same.
    np.testing.assert_array_equal(d.decode(frame), [0, 200, 201])


@pytest.mark.parametrize("kind", KINDS)
def test_random_splits_of_cut_streams_end_as_decode_says(kind, width):
    # A stream cut after any byte, fed in random pieces (with and without
    # max_samples): the samples given, then flush's outcome, are decode's.
    rng = np.random.default_rng(50 + width)
    x = series(kind, 600, 21, width)
    frame = morvela.encode(x, width)
    ends = sorted({int(e) for e in rng.integers(1, len(frame), 15)})
    outcomes = set()
    for end in ends:
        data = frame[:end]
        try:
            alone = morvela.decode(data, width)
        except morvela.TruncatedError as error:
            alone = error
        for most, max_samples in [(1, None), (9, 4), (400, None), (end, 50)]:
            d = morvela.Decoder(width)
            got = _feed(d, _splits(data, rng, most), rng, max_samples)
            if isinstance(alone, np.ndarray):
                outcomes.add("ok")
                assert d.flush().size == 0
                np.testing.assert_array_equal(got, alone)
                continue
            outcomes.add("truncated")
            with pytest.raises(morvela.TruncatedError) as caught:
                d.flush()
            error = caught.value
            np.testing.assert_array_equal(np.concatenate([got, error.samples]), alone.samples)
            assert (error.bit_offset, error.bits_left, str(error)) == (alone.bit_offset, alone.bits_left, str(alone))
            assert d.pending_bits == 0 and d.needs_input  # a new stream
    assert "truncated" in outcomes


@pytest.mark.parametrize("width", [8, 16])
def test_invalid_code_raises_as_decode_does(width):
    rng = np.random.default_rng(5)
    x = series("quiet", 5000, 6, width)
    data = morvela.encode(x, width) + b"\x00\x00\x00\x00"
    with pytest.raises(morvela.InvalidCodeError) as one_shot:
        morvela.decode(data, width)
    for _ in range(20):
        d = morvela.Decoder(width)
        got = []
        with pytest.raises(morvela.InvalidCodeError) as caught:
            for piece in _splits(data, rng, 50):
                got.append(d.decode(piece))
        got.append(caught.value.samples)
        np.testing.assert_array_equal(np.concatenate(got), x)
        assert caught.value.bit_offset == one_shot.value.bit_offset
        # The stream is broken until reset.
        with pytest.raises(morvela.InvalidCodeError):
            d.decode(b"\x03")
        d.reset()
        assert d.decode(b"\x03").tolist() == [0]


def test_wrong_arguments():
    with pytest.raises(ValueError):
        morvela.Decoder(12)
    with pytest.raises(TypeError):
        morvela.Decoder("8")
    d = morvela.Decoder(8)
    with pytest.raises(TypeError):
        d.decode("2a")
    with pytest.raises(TypeError):
        d.decode(None)
    with pytest.raises(ValueError):
        d.decode(b"\x2a", max_samples=-1)
    assert d.width == 8 and "width=8" in repr(d)
