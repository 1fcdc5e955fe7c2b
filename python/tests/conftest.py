import numpy as np
import pytest

from morvela._series import KINDS, SAMPLE_TYPES, make_series

WIDTHS = (8, 16, 32)


@pytest.fixture(params=WIDTHS, ids=lambda w: f"w{w}")
def width(request):
    return request.param


def series(kind, n, seed, width):
    return make_series(kind, n, seed, width)


# Samples that cross the ends of each sample type (wrap-around) and need the
# escape code (steps no class of the width carries).
EDGE_SERIES = {
    8: [255, 0, 255, 128, 0, 127, 255, 1, 129, 1, 0, 64, 0],
    16: [32767, -32768, 0, -32768, 32767, -1, 4095, -4096, 0, 4096, 0, 12345, -12345],
    32: [2**31 - 1, -(2**31), 0, 65536, -(2**31), 8388607, -8388608, 0, 8388608, -1, 2**31 - 1, 0],
}


def edge_series(width):
    return np.array(EDGE_SERIES[width], dtype=SAMPLE_TYPES[width])


__all__ = ["KINDS", "SAMPLE_TYPES", "WIDTHS", "series", "edge_series"]
