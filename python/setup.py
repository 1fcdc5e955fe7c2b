"""Builds the extension morvela._core from the header-only C++ core.

It needs two sets of headers: the codec core (codec/include) and the frame
contract (frame/include: how a frame ends, the stream decoder, the
container). A source distribution carries a copy of them in codec_include/
and frame_include/ (written by the sdist command below) and builds from that
copy only, whatever lies around it; a checkout has no such copy and reads
them from the repository.
"""
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent

# (the checkout's folder, the source distribution's folder, a header that
# must be there, the folder of headers under it)
HEADER_SETS = [
    (HERE.parent / "codec" / "include", HERE / "codec_include", Path("delta") / "stream.h", Path("delta")),
    (HERE.parent / "frame" / "include", HERE / "frame_include", Path("delta") / "frame" / "outcome.h",
     Path("delta") / "frame"),
]


def header_folders() -> list:
    """The include folder of each set of headers, from the sdist or the checkout."""
    found = []
    for checkout, bundled, probe, _ in HEADER_SETS:
        for candidate in (bundled, checkout):
            if (candidate / probe).is_file():
                found.append(candidate)
                break
        else:
            raise SystemExit(
                f"morvela: the C++ headers were not found: expected {checkout / probe} (a repository checkout) "
                f"or {bundled / probe} (a source distribution)"
            )
    return found


def header_files() -> list:
    """Every header of each set, its subfolders' included."""
    return [header for folder, (_, _, _, sub) in zip(header_folders(), HEADER_SETS)
            for header in sorted((folder / sub).rglob("*.h"))]


class sdist_with_core(sdist):
    """Adds the codec core's and the frame contract's headers to the source distribution."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for source, (_, bundled, _, sub) in zip(header_folders(), HEADER_SETS):
            for header in sorted((source / sub).rglob("*.h")):
                target = Path(base_dir) / bundled.name / header.relative_to(source)
                target.parent.mkdir(parents=True, exist_ok=True)
                self.copy_file(str(header), str(target))


extension = Pybind11Extension(
    "morvela._core",
    ["src/morvela/_core.cpp"],
    include_dirs=[str(folder) for folder in header_folders()],
    depends=[str(header) for header in header_files()],
    cxx_std=20,
    # -O2 as the core's own benchmark build; no debug information (smaller,
    # faster to build).
    extra_compile_args=["-O2", "-g0", "-Wall", "-Wextra", "-Wpedantic"],
)

setup(ext_modules=[extension], cmdclass={"build_ext": build_ext, "sdist": sdist_with_core})
