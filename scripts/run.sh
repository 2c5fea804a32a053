#!/usr/bin/env bash
# Sets up, builds and starts the application. Arguments go to the program
# (for example --device iPadProDevice or --home DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${QM_BUILD_DIR:-build}/Quillmark/quillmark" "$@"
