#!/usr/bin/env bash
# Speed of the SQL functions (docs/sql.md): prints two tables, no figure is
# judged. PostgreSQL 15 (a throwaway server from pg_virtualenv, the
# extension installed into its folders, which needs root): one million
# 64-byte frames summed by morvela_decode with no parallel worker and with
# two, against the same rows fetched into Python and decoded by the project's
# package (.venv, made as scripts/test-python.sh makes it). SQLite: 100,000
# of the frames through morvela_samples and morvela_decode, against the C
# library decoding them in a plain loop (bench/sql_frames_loop.cpp).
# Arguments go to bench/sql_bench.py (--rows N, --sqlite-rows N).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build build --target morvela_sqlite morvela_postgres sql_frames_loop --parallel "$jobs"
[ -f build/sql/postgres/morvela.so ] \
  || { echo "bench-sql: the PostgreSQL extension was not built (postgresql-server-dev-15: scripts/setup.sh)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "bench-sql: installing the extension into the server's folders needs root" >&2; exit 1; }
cmake --install build --component PostgresExtension >/dev/null

if [ ! -x .venv/bin/python ]; then
  /usr/bin/python3 -m venv --system-site-packages .venv
fi
.venv/bin/python -c "import morvela" 2>/dev/null || .venv/bin/pip install --quiet --no-index --no-build-isolation ./python

# The table of a million rows (about 100 MB) stays in the server's buffers.
pg_virtualenv -v 15 -o shared_buffers=512MB -o max_parallel_workers=4 \
  .venv/bin/python bench/sql_bench.py --sqlite-extension "$PWD/build/sql/sqlite/morvela.so" \
  --frames-loop "$PWD/build/bench/sql_frames_loop" "$@"
