"""Random series of a given character, for tests, benchmarks and examples.

The kinds are those of the project's native test helper: quiet (steps mostly
0 and +/-1), noisy (normal steps of typical size 10 at 8 bits, 20 at 16 and
32), wild (any 32-bit step) and mixed (stretches of 256 samples: quiet,
quiet, noisy, then large steps with an occasional wild one). Values wrap
around in the width.
"""
from __future__ import annotations

import numpy as np

KINDS = ("quiet", "noisy", "mixed", "wild")
SAMPLE_TYPES = {8: np.uint8, 16: np.int16, 32: np.int32}


def _quiet(rng: np.random.Generator, n: int) -> np.ndarray:
    r = rng.integers(0, 100, n)
    steps = np.where(r < 25, 0, np.where(r < 62, 1, -1)).astype(np.int64)
    rare = r >= 99
    steps[rare] = rng.integers(-3, 4, int(rare.sum()))
    return steps


def _noisy(rng: np.random.Generator, n: int, width: int) -> np.ndarray:
    return np.trunc(rng.normal(0.0, 10.0 if width == 8 else 20.0, n)).astype(np.int64)


def _wild(rng: np.random.Generator, n: int) -> np.ndarray:
    return rng.integers(0, 2**32, n, dtype=np.int64)


def make_series(kind: str, n: int, seed: int, width: int) -> np.ndarray:
    """n samples of the width's sample type (uint8, int16 or int32)."""
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {KINDS}, not {kind!r}")
    rng = np.random.default_rng(seed)
    if kind == "quiet":
        steps = _quiet(rng, n)
    elif kind == "noisy":
        steps = _noisy(rng, n, width)
    elif kind == "wild":
        steps = _wild(rng, n)
    else:
        phase = (np.arange(n) // 256 + seed) % 4
        loud = np.where(rng.integers(0, 16, n) == 0, _wild(rng, n), _noisy(rng, n, width) * 50)
        steps = np.where(phase <= 1, _quiet(rng, n), np.where(phase == 2, _noisy(rng, n, width), loud))
    values = np.cumsum(steps) & ((1 << width) - 1)
    return values.astype(np.uint64).astype({8: np.uint8, 16: np.uint16, 32: np.uint32}[width]).view(SAMPLE_TYPES[width])
