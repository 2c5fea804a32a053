#!/usr/bin/env bash
# The gallery's moving background in a real window under Xvfb: the picture moves, is never
# black, keeps 24 pictures a second, and what it costs is printed (share of one core over 5 s).
# Usage: video_test.sh VIDEO_WINDOW OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"

# No sound card here: the video must play silently all the same.
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
# shows_video FILE: the picture is up, black nowhere of the three places looked at.
shows_video() {
  local xy
  for xy in "207 368" "20 20" "400 720"; do
    pixel_far "$1" ${xy% *} ${xy#* } 0 0 0 12 || return 1
  done
}
wait_for_screen a.png "the video shows" shows_video || exit 1
# Counted from the first picture seen: a start-up slowed by a busy machine is not a stall.
START=$(date +%s.%N)
moved() { shows_video "$1" && differs "$1" "$OUT/a.png" 414x736+0+0 5000; }
wait_for_screen b.png "the picture moves" moved || exit 1
for f in a.png b.png; do
  for xy in "207 368" "20 20" "400 720"; do
    expect_not_pixel "$OUT/$f" ${xy% *} ${xy#* } 0 0 0 12 "video shows in $f at $xy"
  done
done
echo "pixels changed: $(changed_pixels "$OUT/a.png" "$OUT/b.png" 414x736+0+0)"

CPU=$(cpu_percent "$APP" 5)
echo "background video CPU: ${CPU}% of one core over 5 s"
echo "$CPU" >"$OUT/cpu.txt"
# SIGTERM closes the window; the program then reports.
kill "$APP"
wait "$APP" || true
APP=""
ELAPSED=$(python3 -c "import time; print(time.time() - $START)")
cat "$OUT/app.log"
pictures=$(awk '/^pictures/ {print $2}' "$OUT/app.log")
# 24 pictures a second once the video shows (the pictures before that count too); a player
# that stalls shows far fewer.
python3 -c "import sys; sys.exit(0 if ${pictures:-0} >= 20 * ($ELAPSED - 1) else 1)" ||
  { echo "FAIL: only ${pictures:-0} pictures in ${ELAPSED} s"; exit 1; }
# A generous bound: the figure is printed; a spinning loop shows as most of a core.
awk -v c="$CPU" 'BEGIN { exit !(c < 50) }' || { echo "FAIL: the background video keeps the processor busy"; exit 1; }
echo "video test: ok"
