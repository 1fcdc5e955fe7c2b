#!/usr/bin/env bash
# The SQL extensions' stage: the PostgreSQL extension built (preset default,
# build/), installed into the PostgreSQL 15 server's folders (the
# PostgresExtension component: pkglibdir and sharedir/extension), then tested
# against a real server that pg_virtualenv starts for the run and drops
# after it (a throwaway cluster on a free local port; as root it runs the
# server as the postgres user). The SQLite extension's tests are ctest tests
# of the same tree (tests/sql), run by the native stage.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)

for program in pg_config pg_virtualenv; do
  command -v "$program" >/dev/null || { echo "test-sql: $program not found (scripts/setup.sh installs postgresql-common and postgresql-server-dev-15)" >&2; exit 1; }
done
/usr/bin/python3 -c "import psycopg2, pytest" 2>/dev/null \
  || { echo "test-sql: Debian's python3-psycopg2 and python3-pytest are needed (scripts/setup.sh)" >&2; exit 1; }

echo "== sql: build the PostgreSQL extension and the codec library (build/)"
cmake --preset default >/dev/null
cmake --build build --target morvela_postgres morvela_codec --parallel "$jobs"
[ -f build/sql/postgres/morvela.so ] \
  || { echo "test-sql: the PostgreSQL extension was not built: see the configure message about postgresql-server-dev-15" >&2; exit 1; }

echo "== sql: install the PostgreSQL extension into $(pg_config --pkglibdir) and $(pg_config --sharedir)/extension"
if [ "$(id -u)" -ne 0 ]; then
  echo "test-sql: installing into the server's folders needs root (as in CI)" >&2
  exit 1
fi
cmake --install build --component PostgresExtension

echo "== sql: PostgreSQL tests against a throwaway PostgreSQL 15 server"
# The codec library is the tests' oracle; pytest writes nothing into the tree.
pg_virtualenv -v 15 env PYTHONDONTWRITEBYTECODE=1 MORVELA_CODEC_LIBRARY="$PWD/build/reentrant/libmorvela_codec.so" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/sql/test_postgres.py "$@"
