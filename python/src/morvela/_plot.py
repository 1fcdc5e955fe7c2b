"""plot(): decoded series drawn with matplotlib (an optional dependency)."""
from __future__ import annotations

from typing import Any, Mapping

import numpy as np


def _matplotlib_pyplot():
    try:
        import matplotlib.pyplot as pyplot
    except ImportError as error:
        raise ImportError(
            "morvela.plot needs matplotlib, which is not installed: install the Debian package "
            "python3-matplotlib or run `pip install matplotlib` (decoding works without it)"
        ) from error
    return pyplot


def _series(samples) -> list[tuple[str | None, np.ndarray]]:
    """One or several series as (label, 1-D array) pairs."""
    if isinstance(samples, Mapping):
        items = [(str(label), value) for label, value in samples.items()]
    elif isinstance(samples, np.ndarray):
        if samples.ndim == 1:
            items = [(None, samples)]
        elif samples.ndim == 2:
            items = [(None, row) for row in samples]
        else:
            raise ValueError(f"samples must be one series or a 2-D array of series, not of shape {samples.shape}")
    elif isinstance(samples, (list, tuple)) and samples and all(np.ndim(s) == 1 for s in samples):
        items = [(None, s) for s in samples]
    else:
        items = [(None, samples)]
    out = []
    for index, (label, value) in enumerate(items):
        array = np.asarray(value)
        if array.ndim != 1 or array.dtype.kind not in "iuf":
            raise TypeError(f"series {index} must be a one-dimensional array of numbers, not {array.dtype} "
                            f"of shape {array.shape}")
        out.append((label, array))
    if not out:
        raise ValueError("nothing to plot: no series given")
    return out


# Series of at most this many samples are drawn with a marker on each
# sample, so that the samples stand out from the lines between them.
MARKERS_UP_TO = 50


def plot(samples, ax=None, *, labels=None, title: str | None = None, xlabel: str = "sample",
         ylabel: str = "value", **line_options: Any):
    """Draw one or several series of samples with matplotlib.

    Parameters
    ----------
    samples : array-like, list of arrays, 2-D array or dict
        One series (a 1-D array such as decode() returns), several (a list
        of them, or the rows of a 2-D array), or a dict of label -> series.
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; by default a new figure with one axes.
    labels : list of str, optional
        A legend entry for each series (dict keys are used by default).
    title, xlabel, ylabel : str
        Texts of the axes.
    **line_options
        Passed to Axes.plot for every series (color, linewidth, marker,
        ...). When no series is longer than 50 samples, each sample is
        marked (marker="o") unless a marker is given.

    The x axis (the sample's index) has integer ticks only, and so has the
    y axis when every series holds integers.

    Returns
    -------
    matplotlib.figure.Figure
        The figure drawn on: ``plot(x).savefig("x.png")``.

    Raises
    ------
    ImportError
        matplotlib is not installed (the message tells how to install it).
    """
    series = _series(samples)
    pyplot = _matplotlib_pyplot()
    if labels is not None:
        labels = list(labels)
        if len(labels) != len(series):
            raise ValueError(f"{len(labels)} labels for {len(series)} series")
        series = [(str(label), array) for label, (_, array) in zip(labels, series)]
    if ax is None:
        _, ax = pyplot.subplots(figsize=(10, 4), layout="constrained")
    from matplotlib.ticker import MaxNLocator

    options = {"linewidth": 0.8, **line_options}
    if max(array.size for _, array in series) <= MARKERS_UP_TO and "marker" not in options:
        options["marker"] = "o"
        if "markersize" not in options and "ms" not in options:
            options["markersize"] = 3
    for label, array in series:
        ax.plot(np.arange(array.size), array, label=label, **options)
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    if all(array.dtype.kind in "iu" for _, array in series):
        ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    if any(label is not None for label, _ in series):
        ax.legend(loc="best")
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    if title is not None:
        ax.set_title(title)
    ax.grid(True, alpha=0.3)
    return ax.figure
