#!/usr/bin/env bash
# The browser workbench: builds the page, runs the JavaScript unit tests on
# the WebAssembly core, then the end-to-end tests in Debian's chromium
# (screenshots in build-web/screenshots/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/web-prepare.sh

if [ ! -x /usr/bin/chromium ]; then
  echo "web: /usr/bin/chromium is missing (run scripts/setup.sh)" >&2
  exit 1
fi

echo "== web unit tests"
DELTA_WASM="$PWD/build-web/delta.wasm" node --test web/test/unit/

echo "== web end-to-end tests (chromium)"
WEB_SITE="$PWD/build-web/site" WEB_SCREENSHOTS="$PWD/build-web/screenshots" \
  node --test --test-concurrency=1 web/test/e2e/
