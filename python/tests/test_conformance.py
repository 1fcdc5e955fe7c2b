"""The shared table of cases (tests/conformance/frames.tsv), through Python.

Hexadecimal rows: each line of the input is a frame unless it is blank or a
comment, numbered by its position; its bytes are read with bytes.fromhex
(the package reads bytes, not hexadecimal text), so rows whose line
bytes.fromhex does not take (text errors, a 0x prefix) are left to the
surfaces that read text, but still count in the numbering. Each frame goes
through decode, decode_frames (numbered as in its input) and a Decoder fed
in random pieces. Container rows go through read_container and
decode_container, the file given whole, as a path and as a file object that
gives two bytes a read.
"""
from pathlib import Path

import numpy as np
import pytest

import morvela

TABLE = Path(__file__).resolve().parents[2] / "tests" / "conformance" / "frames.tsv"
BLANKS = " \t\r\v\f"


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "r": "\r"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def _cases():
    cases = {}
    for line in TABLE.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        assert len(fields) == 11, line
        cases.setdefault(fields[0], []).append(fields)
    assert len(cases) > 20
    return cases


CASES = _cases()


def _expected(row):
    """frame, outcome, samples, bit, bits_left of a row (None for '-')."""
    def number(text):
        return None if text == "-" else int(text)
    samples = [] if row[7] == "-" else [int(v) for v in row[7].split(",")]
    return number(row[4]), row[6], samples, number(row[8]), number(row[9])


def _reported(result, frame):
    """A decode_frames result as the table's columns (bit and bits left of a
    whole frame are not reported by a result: None)."""
    if isinstance(result, np.ndarray):
        return frame, "ok", result.tolist(), None, None
    bits_left = getattr(result, "bits_left", 0)  # an invalid code leaves none
    return result.frame, result.outcome, result.samples.tolist(), result.bit_offset, bits_left


def _packed(frames, i):
    """Frame i of a Frames object as the table's columns: every outcome with
    its bit and bits left, as the table has them (0 bits left for an
    invalid code)."""
    outcome = frames.outcome(i)
    left = int(frames.bits_left[i])
    return (int(frames.numbers[i]), outcome, frames.samples_of(i).tolist(), int(frames.bit_offsets[i]), left)


def _whole(row):
    frame, outcome, samples, bit, left = _expected(row)
    return (frame, outcome, samples, None, None) if outcome == "ok" else (frame, outcome, samples, bit, left)


def _hex_frames(text):
    """(number, bytes or None) for each frame line of the text."""
    frames = []
    for line in text.split("\n"):
        content = line.strip(BLANKS)
        if not content or content.startswith("#"):
            continue
        try:
            data = bytes.fromhex(content)
        except ValueError:
            data = None
        frames.append((len(frames) + 1, data))
    return frames


def _decode_alone(data, width):
    try:
        return morvela.decode(data, width)
    except (morvela.InvalidCodeError, morvela.TruncatedError) as error:
        return error


def _decoder_in_pieces(data, width, rng):
    """What a Decoder fed in random pieces reports, as the table's columns:
    for a whole frame, the bits left after its last code (pending_bits)."""
    d = morvela.Decoder(width)
    got, at = [], 0
    try:
        while at < len(data):
            n = int(rng.integers(0, 4))
            got.append(d.decode(data[at:at + n]))
            at += n
        left = d.pending_bits
        got.append(d.flush())
    except morvela.InvalidCodeError as error:
        return "invalid", np.concatenate(got + [error.samples]).tolist(), error.bit_offset, 0
    except morvela.TruncatedError as error:
        return "truncated", np.concatenate(got + [error.samples]).tolist(), error.bit_offset, error.bits_left
    samples = np.concatenate(got).tolist()
    return "ok", samples, 8 * len(data) - left, left


HEX_CASES = [name for name, rows in CASES.items() if rows[0][1] == "hex"]
CONTAINER_CASES = [name for name, rows in CASES.items() if rows[0][1] == "container"]


@pytest.mark.parametrize("name", HEX_CASES)
def test_hexadecimal_rows(name):
    rows = CASES[name]
    width = int(rows[0][2])
    frames = _hex_frames(_unescape(rows[0][3]))
    assert [int(r[4]) for r in rows] == [number for number, _ in frames], "one row a frame line"
    checked = [(row, data) for row, (_, data) in zip(rows, frames) if row[6] != "error" and data is not None]
    if not checked:
        pytest.skip("no line of this case is bytes.fromhex text")
    rng = np.random.default_rng(len(name))
    for row, data in checked:
        frame = int(row[4])
        assert _reported(_decode_alone(data, width), None)[1:] == _whole(row)[1:], row
        # Numbered as in its input: decode_frames from this frame's number.
        assert _reported(morvela.decode_frames([data], width, first_frame=frame)[0], frame) == _whole(row), row
        _, outcome, samples, bit, left = _expected(row)
        for _ in range(5):
            assert _decoder_in_pieces(data, width, rng) == (outcome, samples, bit, left), row
    # The frames of one input in one call: consecutive lines that bytes.fromhex
    # takes keep their numbers.
    run = []
    for (number, data), row in zip(frames + [(None, None)], rows + [None]):
        if data is not None:
            run.append((number, data, row))
            continue
        if run:
            got = morvela.decode_frames([d for _, d, _ in run], width, first_frame=run[0][0])
            assert [_reported(g, n) for g, (n, _, _) in zip(got, run)] == [_whole(r) for _, _, r in run]
            # The same frames as one Frames object: every figure of the table,
            # the bit and bits left of whole frames included.
            packed = morvela.decode_frames([d for _, d, _ in run], width, first_frame=run[0][0], as_arrays=False)
            assert [_packed(packed, i) for i in range(len(run))] == [_expected(r) for _, _, r in run]
        run = []


class _Trickle:
    """A binary file object that gives at most two bytes a read."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, n=-1):
        piece = self.data[self.at:self.at + min(2, n if n >= 0 else 2)]
        self.at += len(piece)
        return piece


@pytest.mark.parametrize("name", CONTAINER_CASES)
def test_container_rows(name, tmp_path):
    rows = CASES[name]
    width = int(rows[0][2])
    data = bytes.fromhex(rows[0][3])
    path = tmp_path / "frames.bin"
    path.write_bytes(data)
    expected = [_whole(row) for row in rows]
    failure = expected[-1] if expected[-1][1] == "error" else None
    whole = expected[:-1] if failure else expected
    for source in (data, path, str(path), _Trickle(data), bytearray(data)):
        if failure:
            with pytest.raises(morvela.ContainerError) as caught:
                morvela.decode_container(source, width)
            error = caught.value
            assert error.frame == failure[0], name
            if error.frame is not None:
                assert str(error).startswith(f"frame {error.frame}: ")
            results = error.results or []
        else:
            results = morvela.decode_container(source, width)
            packed = morvela.decode_container(source if not isinstance(source, _Trickle) else _Trickle(data), width,
                                              as_arrays=False)
            assert [_packed(packed, i)[:3] for i in range(len(packed))] == [w[:3] for w in whole], name
            assert [_reported(p, i + 1) for i, p in enumerate(packed)] == whole, name
        assert [_reported(r, i + 1) for i, r in enumerate(results)] == whole, name
    # read_container: the frames' bytes, the last one cut short marked so.
    source = _Trickle(data)
    if failure:
        with pytest.raises(morvela.ContainerError) as caught:
            morvela.read_container(source)
        frames = caught.value.frames
    else:
        container = morvela.read_container(source)
        assert container.width == (None if data[:1] != b"\x89" else width)
        frames = container.frames
    assert len(frames) == len(whole)
    for frame, row, expect in zip(frames, rows, whole):
        cut = isinstance(frame, morvela.CutFrame)
        assert cut == (row[0].startswith("container-cut-frame") and expect is whole[-1]), name
        assert _reported(_decode_alone(frame, width), None)[1:] == expect[1:], name
