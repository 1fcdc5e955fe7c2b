#!/usr/bin/env bash
# Installs the browser workbench's npm packages from the lock file (again only
# when the lock file changed) and builds the page into build-web/site.
# Run by run-web.sh and test-web.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "web: node and npm are needed (Node.js 20 or later)" >&2
  exit 1
fi
major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$major" -lt 20 ]; then
  echo "web: Node.js 20 or later is needed, found $(node --version)" >&2
  exit 1
fi

stamp=web/node_modules/.lock-sha256
want=$(sha256sum web/package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "== npm ci (web/)"
  (cd web && npm ci --no-audit --no-fund)
  echo "$want" >"$stamp"
fi

echo "== build the page (build-web/site)"
node web/build.mjs build-web/site
