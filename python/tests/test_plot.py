"""plot(): PNG files through the Agg backend; matplotlib optional."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import morvela  # noqa: E402
from conftest import series  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("what", ["one", "list", "2-D", "dict"])
def test_plot_writes_a_png(tmp_path, what):
    x = morvela.decode(morvela.encode(series("mixed", 3000, 1, 16), 16), 16)
    samples = {"one": x, "list": [x, x[::2]], "2-D": np.stack([x, -x]), "dict": {"a": x, "b": x[:100]}}[what]
    fig = morvela.plot(samples, title=what)
    path = tmp_path / f"{what}.png"
    fig.savefig(path)
    plt.close(fig)
    data = path.read_bytes()
    assert data.startswith(PNG) and len(data) > 5000
    lines = fig.axes[0].get_lines()
    assert len(lines) == {"one": 1, "list": 2, "2-D": 2, "dict": 2}[what]
    np.testing.assert_array_equal(lines[0].get_ydata(), x if what != "2-D" else x)


def test_plot_on_given_axes_with_labels():
    fig, (a, b) = plt.subplots(2)
    assert morvela.plot([np.arange(5), np.arange(3)], ax=b, labels=["x", "y"], color="k") is fig
    assert [t.get_text() for t in b.get_legend().get_texts()] == ["x", "y"]
    assert not a.get_lines()
    plt.close(fig)


def test_bad_series():
    with pytest.raises(TypeError):
        morvela.plot(["a", "b"])
    with pytest.raises(ValueError):
        morvela.plot(np.zeros((2, 2, 2)))
    with pytest.raises(ValueError):
        morvela.plot([np.arange(3)], labels=["a", "b"])


def test_without_matplotlib_the_message_says_what_to_install(monkeypatch):
    for name in list(sys.modules):
        if name == "matplotlib" or name.startswith("matplotlib."):
            monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    with pytest.raises(ImportError, match="python3-matplotlib"):
        morvela.plot(np.arange(3))
    # Decoding does not need it.
    assert morvela.decode(b"\x03", 8).tolist() == [0]


def _drawn(fig):
    fig.canvas.draw()  # the locators place their ticks when the figure is drawn
    return fig.axes[0]


@pytest.mark.parametrize("longest,marked", [(1, True), (50, True), (51, False), (3000, False)])
def test_short_series_mark_each_sample(longest, marked):
    # The longest series decides, for every series of the figure.
    fig = morvela.plot([np.arange(min(longest, 7)), np.arange(longest)])
    markers = {line.get_marker() for line in fig.axes[0].get_lines()}
    assert markers == ({"o"} if marked else {"None"})
    plt.close(fig)


def test_a_marker_given_is_kept():
    for options, marker, size in [({"marker": "x"}, "x", None), ({"ms": 7}, "o", 7), ({"marker": ""}, "", None)]:
        fig = morvela.plot(np.arange(10), **options)
        line = fig.axes[0].get_lines()[0]
        assert line.get_marker() == marker
        if size is not None:
            assert line.get_markersize() == size
        plt.close(fig)


@pytest.mark.parametrize("n", [2, 3, 7, 40, 5000])
def test_ticks_are_whole_numbers_for_integer_samples(n):
    # Without the integer locator, a few samples get ticks at 0.5, 1.5, ...
    x = morvela.decode(morvela.encode(np.arange(n) % 3, 8), 8)
    ax = _drawn(morvela.plot(x))
    for ticks in (ax.get_xticks(), ax.get_yticks()):
        assert len(ticks) >= 2 and np.array_equal(ticks, np.round(ticks)), ticks
    plt.close(ax.figure)


def test_float_samples_keep_fractional_value_ticks():
    ax = _drawn(morvela.plot(np.linspace(0.0, 1.0, 5)))
    assert np.array_equal(ax.get_xticks(), np.round(ax.get_xticks()))
    assert not np.array_equal(ax.get_yticks(), np.round(ax.get_yticks()))
    plt.close(ax.figure)
