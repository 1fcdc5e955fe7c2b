#!/usr/bin/env bash
# Builds the project and opens the library test client (Oskin).
exec bash "$(dirname "${BASH_SOURCE[0]}")/run.sh" testclient
