#!/usr/bin/env bash
# Sets up, builds and starts the application. Arguments go to the program
# (for example --device iPadProDevice or --home DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the program and what it links: the tests, benchmarks and fuzz replays are built by
# scripts/test.sh.
QM_TARGET=quillmark bash scripts/build.sh
exec "${QM_BUILD_DIR:-build}/Quillmark/quillmark" "$@"
