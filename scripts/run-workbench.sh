#!/usr/bin/env bash
# Builds the project and opens the decoding workbench (Brannock).
exec bash "$(dirname "${BASH_SOURCE[0]}")/run.sh" workbench
