#!/usr/bin/env bash
# Ten quick pen strokes in the real window under Xvfb over a realistic project of 45 layers
# (photos, wallpapers, designs, text, strokes and shapes, written by realistic_project with the
# editor's own code): drawn one after another in about half a second, every one lands on the
# screen (the screen is watched until all ten show, and how long after the last they did is
# printed) and in a layer of its own, which the save writes: layers.txt, read back with
# plistlib, holds ten layers more.
# Usage: quick_strokes_test.sh QUILLMARK REALISTIC_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"

"$MAKE_PROJECT" "$HOME_DIR" 45 >"$OUT/project.txt"
PROJECT=$(awk '$1 == "project" { print $2 }' "$OUT/project.txt")
FOLDER="$HOME_DIR/Documents/drawings/$PROJECT"
count_layers() {
  python3 - "$FOLDER/layers.txt" <<'PY'
import plistlib, sys
archive = plistlib.load(open(sys.argv[1], "rb"))
objects = archive["$objects"]
print(len(objects[archive["$top"]["root"].data]["NS.objects"]))
PY
}
BEFORE=$(count_layers)

start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery tile.png "the first screen"
open_from_first_screen
cp "$OUT/editor.png" "$OUT/before.png"

# The middle of stroke K, where the screen must change.
mid_y() { echo $((70 + 50 * $1 + 16)); }
t0=$(date +%s.%N)
for k in 0 1 2 3 4 5 6 7 8 9; do
  y=$((70 + 50 * k))
  xdotool mousemove --window "$WIN" 90 "$y" mousedown 1 mousemove --window "$WIN" 130 $((y + 8)) \
    mousemove --window "$WIN" 170 $((y + 16)) mousemove --window "$WIN" 210 $((y + 24)) \
    mousemove --window "$WIN" 250 $((y + 32)) mouseup 1
done
t1=$(date +%s.%N)
echo "ten strokes drawn in $(echo "$t1 - $t0" | bc) s"

# Every stroke has changed the screen at its middle (one probe of the screenshot for all ten).
changed_at_middles="True"
for k in 0 1 2 3 4 5 6 7 8 9; do
  changed_at_middles+=" and sum((a - b) ** 2 for a, b in zip(p(170, $(mid_y $k)), ($(pixel "$OUT/before.png" 170 "$(mid_y $k)" | tr ' ' ,)))) > 2000"
done
all_strokes_shown() { probe "$1" "$changed_at_middles"; }
until_shown after.png "all ten strokes on screen" all_strokes_shown || exit 1
t2=$(date +%s.%N)
echo "all ten strokes were on screen $(echo "$t2 - $t1" | bc) s after the last was drawn"

save_through_back_button
AFTER=$(count_layers)
[ "$AFTER" = $((BEFORE + 10)) ] || { echo "FAIL: layers.txt holds $AFTER layers, $BEFORE before the strokes"; exit 1; }
echo "ok: layers.txt holds ten layers more ($BEFORE, now $AFTER)"
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "quick strokes test: ok"
