#!/usr/bin/env bash
# The Python package (python/): a virtual environment of Debian's Python that
# sees Debian's packages (.venv, made when missing), the package built and
# installed into it offline, then its tests. Always Debian's interpreter: the
# python3 first on PATH may be another build that lacks Debian's packages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

echo "== python package: build into .venv and test"
if [ ! -x .venv/bin/python ]; then
  /usr/bin/python3 -m venv --system-site-packages .venv
fi
.venv/bin/pip install --quiet --no-index --no-build-isolation ./python
# Plots are drawn off screen.
MPLBACKEND=Agg .venv/bin/python -m pytest -q python/tests "$@"
