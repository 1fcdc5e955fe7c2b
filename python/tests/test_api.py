"""The typed stub describes what the package offers."""
import ast
import inspect
from pathlib import Path

import morvela

STUB = Path(morvela.__file__).with_name("__init__.pyi")


def _stub():
    tree = ast.parse(STUB.read_text())
    names, params = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        if isinstance(node, ast.FunctionDef):
            params[node.name] = [a.arg for a in node.args.args + node.args.kwonlyargs]
    return names, params


def test_stub_is_installed_and_covers_the_public_names():
    assert STUB.is_file() and STUB.with_name("py.typed").is_file()
    names, _ = _stub()
    assert set(morvela.__all__) <= names


def test_stub_parameters_match_the_functions():
    _, params = _stub()
    for name in ("encode", "plot"):
        assert params[name] == [p for p in inspect.signature(getattr(morvela, name)).parameters
                                if p != "line_options"]
    # The bound functions state their signature on the first line of __doc__.
    for name in ("decode", "decode_frames"):
        first = getattr(morvela, name).__doc__.splitlines()[0]
        assert first.startswith(f"{name}(")
        assert [p.split(":")[0].strip() for p in first[len(name) + 1:first.index(")")].split(",")] == params[name]


def test_the_documented_install_line_is_the_one_the_tests_use():
    root = Path(__file__).resolve().parents[2]
    script = (root / "scripts" / "test-python.sh").read_text()
    lines = [line.strip() for line in script.splitlines() if "pip install" in line]
    assert lines == [".venv/bin/pip install --quiet --no-index --no-build-isolation ./python"]
    for page in ("python/README.md", "docs/python.md", "README.md"):
        assert lines[0] in (root / page).read_text().splitlines(), page
