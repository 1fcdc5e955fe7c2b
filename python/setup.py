"""Builds the extension morvela._core from the project's native layers.

The extension is built from the codec core's headers, the frame contract's
headers and the threads layer (headers and sources: many frames are decoded on
several threads there). They are read from the repository (../codec,
../frame, ../threads) when the package is built from a checkout; a source
distribution carries a copy of them in native/ (written by the sdist command
below) and builds from that copy only, whatever lies around it.
"""
import os
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
CHECKOUT = HERE.parent
BUNDLED = HERE / "native"
# Each layer's public headers are in <layer>/include/delta.
LAYERS = ("codec", "frame", "threads")
THREADS_SOURCES = ("count.cpp", "decode.cpp", "frames.cpp", "pool.cpp")


def native_root() -> Path:
    """The folder that holds the layers: the bundled copy of a source
    distribution, or else the checkout."""
    for candidate in (BUNDLED, CHECKOUT):
        if all((candidate / layer / "include" / "delta").is_dir() for layer in LAYERS) and all(
            (candidate / "threads" / "src" / name).is_file() for name in THREADS_SOURCES
        ):
            return candidate
    raise SystemExit(
        "morvela: the native layers were not found: expected codec/, frame/ and threads/ "
        f"in {CHECKOUT} (a repository checkout) or in {BUNDLED} (a source distribution)"
    )


def native_files(root: Path) -> list:
    """Every header and source of the layers, relative to `root`."""
    files = []
    for layer in LAYERS:
        files += sorted((root / layer / "include").rglob("*.h"))
    files += sorted((root / "threads" / "src").glob("*.h"))
    files += [root / "threads" / "src" / name for name in THREADS_SOURCES]
    return [path.relative_to(root) for path in files]


class sdist_with_native(sdist):
    """Adds the native layers to the source distribution."""

    def make_release_tree(self, base_dir, files):
        # The layers' sources are listed relative to this folder (../threads/...):
        # they go to native/ below, never beside the release tree.
        files = [name for name in files if not Path(name).as_posix().startswith("../")]
        super().make_release_tree(base_dir, files)
        root = native_root()
        for relative in native_files(root):
            target = Path(base_dir) / "native" / relative
            target.parent.mkdir(parents=True, exist_ok=True)
            self.copy_file(str(root / relative), str(target))


root = native_root()


def from_here(path: Path) -> str:
    """`path` relative to this folder, as setuptools requires of sources and dependencies."""
    return Path(os.path.relpath(path, HERE)).as_posix()


extension = Pybind11Extension(
    "morvela._core",
    ["src/morvela/_core.cpp"] + [from_here(root / "threads" / "src" / name) for name in THREADS_SOURCES],
    include_dirs=[str(root / layer / "include") for layer in LAYERS],
    depends=[from_here(root / relative) for relative in native_files(root)],
    cxx_std=20,
    # -O2 as the core's own benchmark build; no debug information (smaller,
    # faster to build).
    extra_compile_args=["-O2", "-g0", "-Wall", "-Wextra", "-Wpedantic"],
)

setup(ext_modules=[extension], cmdclass={"build_ext": build_ext, "sdist": sdist_with_native})
