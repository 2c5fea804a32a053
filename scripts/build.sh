#!/usr/bin/env bash
# Configures and builds into build/ (or $QM_BUILD_DIR). Extra arguments go to cmake.
# QM_TARGET builds one target and what it depends on instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QM_BUILD_DIR:-build}
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
WERROR=OFF
[ "${CI:-}" = "true" ] && WERROR=ON
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithAsserts -DQM_WERROR=$WERROR "$@" >/dev/null
else
  cmake -S . -B "$BUILD_DIR" -DQM_WERROR=$WERROR "$@" >/dev/null
fi
TARGET=()
[ -n "${QM_TARGET:-}" ] && TARGET=(--target "$QM_TARGET")
cmake --build "$BUILD_DIR" -j "${QM_JOBS:-$(nproc)}" "${TARGET[@]}"
