#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and application tests, the decoders under
# AddressSanitizer, the end-to-end tests in a real window under Xvfb, the benchmarks in a short
# mode (they must run without an error; their figures are not checked), and the fuzz targets
# (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# How long each step took, for finding where a slow run spends its time.
STEP_START=$SECONDS
step_done() {
  echo "test.sh: $1 took $((SECONDS - STEP_START)) s"
  STEP_START=$SECONDS
}
bash scripts/setup.sh
step_done "set-up"
bash scripts/build.sh
step_done "build"
BUILD_DIR=${QM_BUILD_DIR:-build}
if [ -x "$BUILD_DIR/bench/qm_bench" ]; then
  QM_BENCH_SHORT=1 "$BUILD_DIR/bench/qm_bench" --benchmark_min_time=0.01 >"$BUILD_DIR/bench-short.txt" 2>&1 \
    || { cat "$BUILD_DIR/bench-short.txt"; echo "benchmarks failed"; exit 1; }
  step_done "short benchmarks"
fi
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 300)
step_done "tests"
# The readers under libFuzzer: the regression corpus replayed, then a short run of each target.
QM_BUILD_DIR="$BUILD_DIR" bash scripts/fuzz.sh
step_done "fuzzing"
