"""What the SQL extensions' tests share: the reentrant library itself as the
oracle (through ctypes, the same contract the extensions call), frames made
to end every way, and the cases of the conformance table.

Every value that an SQL function returns is compared with what the library
says of the same frame: the extensions must translate it, never decide it.
"""

import ctypes
import os
import random
from dataclasses import dataclass
from pathlib import Path

WIDTHS = (8, 16, 32)
RANGES = {8: (0, 255), 16: (-(1 << 15), (1 << 15) - 1), 32: (-(1 << 31), (1 << 31) - 1)}
# Frames longer than this go through the extensions' stream path (pieces of
# 64 KiB); the tests make some on each side of it.
PIECE = 64 * 1024

# Widths that both engines must refuse (and ones that overflow an int).
BAD_WIDTHS = (0, 1, 7, 9, 12, 24, 33, 64, -8, -16, 2**31 - 1, -(2**31))


class _FrameResult(ctypes.Structure):
    _fields_ = [
        ("outcome", ctypes.c_int),
        ("samples", ctypes.c_size_t),
        ("bit", ctypes.c_uint64),
        ("bits_left", ctypes.c_uint64),
    ]


@dataclass(frozen=True)
class Decoded:
    outcome: str  # "ok", "truncated", "invalid"
    samples: tuple
    bit: int
    bits_left: int


class Codec:
    """The reentrant C library (libmorvela_codec), loaded from the path given."""

    def __init__(self, path):
        lib = ctypes.CDLL(str(path))
        lib.morvela_frame_decode.argtypes = [
            ctypes.c_uint, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t,
            ctypes.c_uint, ctypes.POINTER(_FrameResult)]
        lib.morvela_frame_decode.restype = ctypes.c_int
        lib.morvela_outcome_name.argtypes = [ctypes.c_int]
        lib.morvela_outcome_name.restype = ctypes.c_char_p
        lib.morvela_decode_bound.argtypes = [ctypes.c_size_t]
        lib.morvela_decode_bound.restype = ctypes.c_size_t
        lib.morvela_encode_bound.argtypes = [ctypes.c_uint, ctypes.c_size_t]
        lib.morvela_encode_bound.restype = ctypes.c_size_t
        lib.morvela_encode_values.argtypes = [
            ctypes.c_uint, ctypes.POINTER(ctypes.c_int64), ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
            ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_size_t)]
        lib.morvela_encode_values.restype = ctypes.c_int
        lib.morvela_version_string.restype = ctypes.c_char_p
        self._lib = lib

    def version(self):
        return self._lib.morvela_version_string().decode()

    def decode(self, width, frame):
        frame = bytes(frame)
        sample_type = {8: ctypes.c_uint8, 16: ctypes.c_int16, 32: ctypes.c_int32}[width]
        capacity = self._lib.morvela_decode_bound(len(frame))
        area = (sample_type * max(capacity, 1))()
        result = _FrameResult()
        status = self._lib.morvela_frame_decode(width, frame, len(frame), area, capacity, 1, ctypes.byref(result))
        assert status >= 0, f"morvela_frame_decode returned {status}"
        outcome = self._lib.morvela_outcome_name(result.outcome).decode()
        return Decoded(outcome, tuple(area[: result.samples]), result.bit, result.bits_left)

    def encode(self, width, values):
        values = list(values)
        array = (ctypes.c_int64 * max(len(values), 1))(*values)
        capacity = self._lib.morvela_encode_bound(width, len(values))
        out = ctypes.create_string_buffer(max(capacity, 1))
        written, bad = ctypes.c_size_t(), ctypes.c_size_t()
        status = self._lib.morvela_encode_values(width, array, len(values), out, capacity, ctypes.byref(written),
                                                 ctypes.byref(bad))
        assert status == 0, f"morvela_encode_values returned {status} (index {bad.value})"
        return out.raw[: written.value]


def codec():
    """The library named by MORVELA_CODEC_LIBRARY (set by the test runners)."""
    path = os.environ.get("MORVELA_CODEC_LIBRARY")
    if not path or not Path(path).is_file():
        raise RuntimeError("MORVELA_CODEC_LIBRARY must name the built libmorvela_codec shared library")
    return Codec(path)


def random_series(rng, width, count):
    """A series of `count` samples of the width: runs of small steps, jumps, the extremes."""
    low, high = RANGES[width]
    values, value = [], rng.randint(low, high)
    for _ in range(count):
        pick = rng.random()
        if pick < 0.6:
            value = min(high, max(low, value + rng.randint(-3, 3)))
        elif pick < 0.9:
            value = rng.randint(low, high)
        else:
            value = rng.choice((low, high, 0))
        values.append(value)
    return values


def frame_variants(rng, codec_, width, count=None):
    """Frames of every ending made from one encoded series: whole, cut inside a
    code, a bit flipped, random bytes appended, a 1 bit in the padding."""
    series = random_series(rng, width, rng.randint(0, 60) if count is None else count)
    frame = codec_.encode(width, series)
    out = [frame]
    if frame:
        out.append(frame[: rng.randrange(len(frame))])
        flipped = bytearray(frame)
        flipped[rng.randrange(len(frame))] ^= 1 << rng.randrange(8)
        out.append(bytes(flipped))
        padded = bytearray(frame)
        padded[-1] |= 0x80
        out.append(bytes(padded))
    out.append(frame + bytes(rng.randrange(256) for _ in range(rng.randint(1, 4))))
    return out


def random_frames(seed, total):
    """`total` (width, frame) pairs: random bytes of any length (0 to 300) and
    mutations of encoded series, at every width."""
    rng = random.Random(seed)
    c = codec()
    frames = []
    while len(frames) < total:
        width = rng.choice(WIDTHS)
        if rng.random() < 0.5:
            frames.append((width, bytes(rng.randrange(256) for _ in range(rng.randint(0, 300)))))
        else:
            frames.extend((width, f) for f in frame_variants(rng, c, width))
    return frames[:total]


def long_frames(seed):
    """(width, frame) pairs on both sides of the stream path's piece size, and
    ending every way: ok, cut, an invalid code late in the frame."""
    rng = random.Random(seed)
    c = codec()
    out = []
    for width in WIDTHS:
        # Enough samples for more than two pieces at any width.
        frame = c.encode(width, random_series(rng, width, 4 * PIECE))
        assert len(frame) > 2 * PIECE
        out.append((width, frame))
        out.append((width, frame[: PIECE + 1 + rng.randrange(len(frame) - PIECE - 1)]))
        out.append((width, frame[:PIECE]))
        damaged = bytearray(frame)
        for at in (PIECE - 1, PIECE, len(frame) - 3):
            damaged[at] ^= 0xFF
        out.append((width, bytes(damaged)))
        out.append((width, bytes(rng.randrange(256) for _ in range(PIECE + 7))))
    return out


# ---- The conformance table ------------------------------------------------

def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(text[i + 1], "\\" + text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


COLUMNS = ("case", "kind", "width", "input", "frame", "line", "outcome", "samples", "bit", "bits_left", "column")


@dataclass(frozen=True)
class Case:
    name: str
    width: int
    text: str          # the frame's line, as written
    outcome: str       # ok, truncated, invalid, or error (text that does not parse)
    samples: tuple
    bit: int
    bits_left: int
    column: int        # error: the offending character's column


def conformance_cases():
    """The rows of tests/conformance/frames.tsv whose input is one line of
    hexadecimal text: a frame as an SQL function takes it."""
    path = Path(__file__).resolve().parents[1] / "conformance" / "frames.tsv"
    cases = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        row = dict(zip(COLUMNS, line.split("\t")))
        text = _unescape(row["input"])
        if row["kind"] != "hex" or "\n" in text.rstrip("\n") or row["frame"] != "1":
            continue

        def number(name, row=row):
            return None if row[name] == "-" else int(row[name])
        samples = () if row["samples"] == "-" else tuple(int(v) for v in row["samples"].split(","))
        cases.append(Case(row["case"], int(row["width"]), text.rstrip("\n"), row["outcome"], samples,
                          number("bit"), number("bits_left"), number("column")))
    assert len(cases) >= 20, f"{path}: only {len(cases)} single-line hexadecimal cases"
    return cases
