"""Builds the extension morvela._core from the header-only codec core.

The core's headers are read from the repository (../codec/include) when the
package is built from a checkout; a source distribution carries a copy of them
in codec_include/ (written by the sdist command below), so it builds on its
own as well.
"""
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
CHECKOUT_HEADERS = HERE.parent / "codec" / "include"
BUNDLED_HEADERS = HERE / "codec_include"


def core_headers() -> Path:
    for candidate in (CHECKOUT_HEADERS, BUNDLED_HEADERS):
        if (candidate / "delta" / "stream.h").is_file():
            return candidate
    raise SystemExit(
        "morvela: the codec core headers were not found: expected "
        f"{CHECKOUT_HEADERS}/delta (a repository checkout) or "
        f"{BUNDLED_HEADERS}/delta (a source distribution)"
    )


class sdist_with_core(sdist):
    """Adds the codec core headers to the source distribution."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        source = core_headers()
        target = Path(base_dir) / "codec_include" / "delta"
        target.mkdir(parents=True, exist_ok=True)
        for header in sorted((source / "delta").glob("*.h")):
            self.copy_file(str(header), str(target / header.name))


headers = core_headers()
extension = Pybind11Extension(
    "morvela._core",
    ["src/morvela/_core.cpp"],
    include_dirs=[str(headers)],
    depends=[str(p) for p in sorted((headers / "delta").glob("*.h"))],
    cxx_std=20,
    # -O2 as the core's own benchmark build; no debug information (smaller,
    # faster to build).
    extra_compile_args=["-O2", "-g0", "-Wall", "-Wextra", "-Wpedantic"],
)

setup(ext_modules=[extension], cmdclass={"build_ext": build_ext, "sdist": sdist_with_core})
