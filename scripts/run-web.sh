#!/usr/bin/env bash
# Builds the browser workbench and serves it on 127.0.0.1 (PORT, default
# 8013). The built folder also works opened directly: build-web/site/index.html.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/web-prepare.sh
port=${PORT:-8013}
echo
echo "Browser workbench: http://127.0.0.1:$port/"
echo "(or open file://$PWD/build-web/site/index.html; Ctrl+C stops the server)"
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
