"""The source distribution builds on its own: made offline from the checkout,
installed from the archive alone into a new environment (no index, Debian's
build tools), then imported and used there."""
import re
import subprocess
import sys
import tarfile
import textwrap
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parents[1]
# The folders the extension's includes are looked up in, inside the archive.
INCLUDE_FOLDERS = ("native/codec/include", "native/frame/include", "native/threads/include")


def _run(args, **kwargs):
    run = subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=900, **kwargs)
    assert run.returncode == 0, f"{args} failed:\n{run.stdout}\n{run.stderr}"
    return run.stdout


@pytest.fixture(scope="module")
def sdist(tmp_path_factory):
    out = tmp_path_factory.mktemp("dist")
    _run([sys.executable, "-m", "build", "--sdist", "--no-isolation", "--outdir", out, PACKAGE])
    archives = list(out.glob("morvela-*.tar.gz"))
    assert len(archives) == 1, archives
    return archives[0]


def test_the_archive_holds_every_header_the_extension_includes(sdist):
    with tarfile.open(sdist) as archive:
        names = archive.getnames()
        root = names[0].split("/")[0]
        files = {name[len(root) + 1:]: archive for name in names if name.startswith(root + "/")}

        def read(path):
            return archive.extractfile(f"{root}/{path}").read().decode()

        # Follow the quoted includes from the extension's sources (its own,
        # and the threads layer's, compiled into it) through every header
        # they reach.
        sources = ["src/morvela/_core.cpp"] + [path for path in files
                                               if path.startswith("native/threads/src/") and path.endswith(".cpp")]
        assert len(sources) > 1, sorted(files)
        seen, todo = set(), [("", source) for source in sources]
        while todo:
            folder, name = todo.pop()
            path = f"{folder}/{name}" if folder else name
            for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', read(path), re.MULTILINE):
                where = [f"{base}/{included}" for base in (*INCLUDE_FOLDERS, str(Path(path).parent))
                         if f"{base}/{included}" in files]
                assert where, f"{path} includes {included}, which the archive lacks"
                if where[0] not in seen:
                    seen.add(where[0])
                    todo.append(("", where[0]))
    # The core's detail headers are among them.
    assert any("/detail/" in path for path in seen), sorted(seen)
    assert {"README.md", "pyproject.toml", "setup.py", "src/morvela/__init__.pyi", "src/morvela/py.typed"} <= set(files)


def test_the_archive_installs_offline_and_decodes(sdist, tmp_path):
    venv = tmp_path / "venv"
    _run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    python = venv / "bin" / "python"
    # The install line of the package's README, pointed at the archive.
    _run([python, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation", sdist], cwd=tmp_path)
    check = textwrap.dedent("""
        import numpy as np
        import morvela

        print(morvela.__file__)
        assert morvela.decode(bytes.fromhex("2a1d"), 8).tolist() == [1, 3, 0]
        x = np.arange(-500, 500, 7, dtype=np.int16)
        assert np.array_equal(morvela.decode(morvela.encode(x, 16), 16), x)
        frames = [bytes.fromhex(h) for h in ("2a1d", "24490200", "59ed81")]
        ok, invalid, truncated = morvela.decode_frames(frames, 8, threads=2)
        assert ok.tolist() == [1, 3, 0]
        assert isinstance(invalid, morvela.InvalidCodeError) and (invalid.frame, invalid.bit_offset) == (2, 18)
        assert isinstance(truncated, morvela.TruncatedError) and (truncated.frame, truncated.bits_left) == (3, 7)
        print("decoded")
    """)
    # Run away from the checkout, so that only the installed package can be found.
    out = _run([python, "-c", check], cwd=tmp_path).split()
    assert Path(out[0]).resolve().is_relative_to(venv.resolve()), out[0]
    assert out[1] == "decoded"
