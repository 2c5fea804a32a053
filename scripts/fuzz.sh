#!/usr/bin/env bash
# Fuzzing, run by scripts/test.sh after the tests: builds the fuzz targets (fuzz/targets) with
# clang, libFuzzer, AddressSanitizer and UBSan against the main build, replays the regression
# corpus (fuzz/regressions: every input that ever failed) under the sanitizers, then fuzzes
# each target from its seed corpus (made by the application's own writers) for a short while.
#
#   QM_FUZZ_SECONDS   seconds of fuzzing per target (default 30; 0 replays only)
#   QM_FUZZ_JOBS      targets fuzzed at the same time (default 2)
#   QM_FUZZ_TARGETS   the targets (default all)
#
# An input that crashes, breaks a property, exhausts memory or hangs fails the run; it is kept
# in build-fuzz/findings/<target>/. Once fixed, add it to fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
HOST=${QM_BUILD_DIR:-build}
OUT=${QM_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${QM_FUZZ_SECONDS:-30}
JOBS=${QM_FUZZ_JOBS:-2}
TARGETS=${QM_FUZZ_TARGETS:-layer_list state_files user_defaults png jpeg project}

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/setup.sh installs it)"; exit 1; }
[ -f "$HOST/QuillmarkTargets.cmake" ] && [ -x "$HOST/fuzz/qm_fuzz_seeds" ] \
  || { echo "fuzz: build the main tree first (scripts/build.sh)"; exit 1; }
HOST_ABS=$(cd "$HOST" && pwd)

GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [ ! -f "$OUT/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S fuzz/engine -B "$OUT" "${GEN[@]}" -DCMAKE_BUILD_TYPE=None \
    -DQM_HOST_BUILD="$HOST_ABS" >/dev/null
fi
cmake --build "$OUT" -j "$(nproc)" --target fuzz_all

export QM_RESOURCE_DIR="$HOST_ABS/resources"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
LIMITS=(-rss_limit_mb=2048 -timeout=30)

rm -rf "$OUT/seeds" "$OUT/logs"
mkdir -p "$OUT/logs" "$OUT/findings"
"$HOST/fuzz/qm_fuzz_seeds" "$OUT/seeds"

# Every input that ever failed, once each.
for t in $TARGETS; do
  mapfile -t inputs < <(find "fuzz/regressions/$t" -type f ! -name '.*' 2>/dev/null | sort)
  [ ${#inputs[@]} -gt 0 ] || continue
  if ! "$OUT/fuzz_$t" "${LIMITS[@]}" "${inputs[@]}" >"$OUT/logs/$t.replay.log" 2>&1; then
    tail -n 40 "$OUT/logs/$t.replay.log"
    echo "fuzz: $t fails on its regression corpus"
    exit 1
  fi
  echo "fuzz: $t: ${#inputs[@]} regression inputs replayed"
done
[ "$SECONDS_EACH" -gt 0 ] || exit 0

fuzz_one() {
  local t=$1 corpus="$OUT/corpus/$1"
  mkdir -p "$corpus" "$OUT/findings/$t"
  local extra=()
  [ "$t" = project ] && extra=(-max_len=65536)
  if "$OUT/fuzz_$t" "${LIMITS[@]}" "${extra[@]}" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
      -artifact_prefix="$OUT/findings/$t/" "$corpus" "$OUT/seeds/$t" >"$OUT/logs/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -m1 'stat::number_of_executed_units' "$OUT/logs/$t.log" | awk '{print $2}') runs in ${SECONDS_EACH} s, nothing found"
    return 0
  fi
  tail -n 60 "$OUT/logs/$t.log"
  echo "fuzz: $t found a failing input: $(ls "$OUT/findings/$t"/* 2>/dev/null | head -1)"
  return 1
}

failed=0
running=()
for t in $TARGETS; do
  fuzz_one "$t" &
  running+=($!)
  if [ ${#running[@]} -ge "$JOBS" ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for p in "${running[@]}"; do wait "$p" || failed=1; done
exit $failed
