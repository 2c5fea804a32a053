#!/usr/bin/env bash
# Fuzzing, run by scripts/test.sh after the tests: builds the fuzz targets (fuzz/targets) with
# clang, libFuzzer, AddressSanitizer and UBSan against the main build, replays the regression
# corpus (fuzz/regressions: every input that ever failed) and the seed corpus (made by the
# application's own writers) under the sanitizers, then fuzzes each target from its seeds for a
# fixed number of inputs with a fixed seed: how far it gets never depends on how fast the machine
# is, and what it tries depends on the commit, not on the run (the seeds and the identifiers
# drawn are the same every time, and no mutation is taken from compared values, which hold
# addresses). Open-ended fuzzing, which finds new inputs, is for before a stop, on the readers a
# change touched (QM_FUZZ_SECONDS).
#
#   QM_FUZZ_RUNS      inputs fuzzed per target in that run (default: a count per target that
#                     takes it well under a minute on one core, below; 0 replays only)
#   QM_FUZZ_SEED      its random seed (default 1)
#   QM_FUZZ_SECONDS   open-ended fuzzing instead, for before a stop: this many seconds per target
#                     with a new random seed each time, the corpus kept in build-fuzz/corpus/
#                     (0 replays only)
#   QM_FUZZ_JOBS      targets fuzzed at the same time (default 2)
#   QM_FUZZ_TARGETS   the targets (default all)
#   QM_JOBS           parallel jobs of the fuzz build (default: the number of processors)
#
# An input that crashes, breaks a property, exhausts memory or hangs fails the run; it is kept
# in build-fuzz/findings/<target>/. Once fixed, add it to fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
HOST=${QM_BUILD_DIR:-build}
OUT=${QM_FUZZ_BUILD_DIR:-build-fuzz}
RUNS=${QM_FUZZ_RUNS:-}
SEED=${QM_FUZZ_SEED:-1}
SECONDS_EACH=${QM_FUZZ_SECONDS:-}
JOBS=${QM_FUZZ_JOBS:-2}
TARGETS=${QM_FUZZ_TARGETS:-layer_list state_files user_defaults png png_encode jpeg project}

# The compiler of the runtime scripts/setup.sh installs (libclang-rt-14-dev).
CLANG=${QM_CLANG:-clang-14}
CLANGXX=${QM_CLANGXX:-clang++-14}
command -v "$CLANGXX" >/dev/null || { echo "fuzz: $CLANGXX is missing (scripts/setup.sh installs it)"; exit 1; }
[ -f "$HOST/QuillmarkTargets.cmake" ] && [ -x "$HOST/fuzz/qm_fuzz_seeds" ] \
  || { echo "fuzz: build the main tree first (scripts/build.sh)"; exit 1; }
HOST_ABS=$(cd "$HOST" && pwd)

GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [ ! -f "$OUT/CMakeCache.txt" ]; then
  CC=$CLANG CXX=$CLANGXX cmake -S fuzz/engine -B "$OUT" "${GEN[@]}" -DCMAKE_BUILD_TYPE=None \
    -DQM_HOST_BUILD="$HOST_ABS" >/dev/null
fi
cmake --build "$OUT" -j "${QM_JOBS:-$(nproc)}" --target fuzz_all

export QM_RESOURCE_DIR="$HOST_ABS/resources"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
LIMITS=(-rss_limit_mb=2048 -timeout=60)

rm -rf "$OUT/seeds" "$OUT/logs" "$OUT/fixed"
mkdir -p "$OUT/logs" "$OUT/findings"
"$HOST/fuzz/qm_fuzz_seeds" "$OUT/seeds"

# Every input that ever failed, and every seed, once each.
for t in $TARGETS; do
  for set in regressions seeds; do
    dir="fuzz/regressions/$t"
    [ "$set" = seeds ] && dir="$OUT/seeds/$t"
    mapfile -t inputs < <(find "$dir" -type f ! -name '.*' 2>/dev/null | sort)
    [ ${#inputs[@]} -gt 0 ] || continue
    if ! "$OUT/fuzz_$t" "${LIMITS[@]}" "${inputs[@]}" >"$OUT/logs/$t.$set.log" 2>&1; then
      tail -n 40 "$OUT/logs/$t.$set.log"
      echo "fuzz: $t fails on its $set"
      exit 1
    fi
    echo "fuzz: $t: ${#inputs[@]} $set replayed"
  done
done

if [ -n "$SECONDS_EACH" ]; then
  [ "$SECONDS_EACH" -gt 0 ] || exit 0
  MODE="open-ended"
else
  [ "${RUNS:-1}" -gt 0 ] || exit 0
  MODE="fixed"
fi

# Inputs per target in the fixed run: the readers of small files take well under a millisecond
# an input, the state files, the whole project (opened in the headless editor) and the encoder
# (a picture encoded and read back twice) tens of them.
runs_of() {
  if [ -n "$RUNS" ]; then echo "$RUNS"; return; fi
  case $1 in
    state_files) echo 1000 ;;
    project) echo 500 ;;
    png_encode) echo 1500 ;;
    *) echo 40000 ;;
  esac
}

fuzz_one() {
  local t=$1 corpus how
  local run=()
  if [ "$MODE" = fixed ]; then
    # A fresh corpus from the seeds alone, one process, and no mutations taken from the values
    # the code compared (they hold addresses and scratch-folder names that change from run to
    # run): the run depends on the commit only.
    corpus="$OUT/fixed/$t"
    run=(-seed="$SEED" -runs="$(runs_of "$t")" -use_cmp=0)
    how="$(runs_of "$t") inputs, seed $SEED"
  else
    corpus="$OUT/corpus/$t"
    run=(-max_total_time="$SECONDS_EACH")
    how="${SECONDS_EACH} s"
  fi
  mkdir -p "$corpus" "$OUT/findings/$t"
  local extra=()
  [ "$t" = project ] && extra=(-max_len=65536)
  if "$OUT/fuzz_$t" "${LIMITS[@]}" "${extra[@]}" "${run[@]}" -print_final_stats=1 \
      -artifact_prefix="$OUT/findings/$t/" "$corpus" "$OUT/seeds/$t" >"$OUT/logs/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -m1 'stat::number_of_executed_units' "$OUT/logs/$t.log" | awk '{print $2}') runs ($how), nothing found"
    return 0
  fi
  tail -n 60 "$OUT/logs/$t.log"
  echo "fuzz: $t found a failing input ($how): $(ls "$OUT/findings/$t"/* 2>/dev/null | head -1)"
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
