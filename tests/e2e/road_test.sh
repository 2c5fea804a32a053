#!/usr/bin/env bash
# The whole road in a real window under Xvfb, driven with xdotool: a saved project is opened
# from its tile on the first screen; a layer selected and confirmed is no edit (back leaves
# without a question); opened again, a click on the back layer selects it, Delete removes it
# and Ctrl+Z brings it back; the blue layer is resized by its corner handle and dragged, the
# project is saved, the saved folder is checked (layers.txt and the layer's state file, read
# with plistlib), and after a relaunch the project opens with the layer where it was dragged.
# Every time the editor opens it is drawn in place.
# Usage: road_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
E2E_OUT=$OUT  # where the shared helpers of lib.sh find the screenshots
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_require "${E2E_TOOLS[@]}"

rm -rf "$OUT"
mkdir -p "$OUT"
HOME_DIR=$(mktemp -d)
XPID=""
APP=""
WATCH_PID=""
# Asks the program to quit (SIGTERM, which the window backend turns into a quit event) and
# fails when it does not: a program that hangs, e.g. after leaving the editor, is killed and
# reported.
stop_app() {
  [ -n "$APP" ] || return 0
  local pid=$APP
  APP=""
  kill "$pid" 2>/dev/null || true
  if ! wait_until "quillmark quits" eval "! kill -0 $pid 2>/dev/null"; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "FAIL: quillmark did not quit (hung)"
    return 1
  fi
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  watch_stop
  stop_app || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  rm -rf "$HOME_DIR"
  true
}
trap cleanup EXIT

start_display "$OUT"

# The project: written by the editor's own save code. Its first layer line is the front-most
# layer (blue), the second the red one.
"$MAKE_PROJECT" "$HOME_DIR" >"$OUT/project.txt"
PROJECT=$(awk '$1 == "project" { print $2 }' "$OUT/project.txt")
read -r BLUE BLUE_X BLUE_Y < <(awk '$1 == "layer" { print $2, $4, $5; exit }' "$OUT/project.txt")
read -r RED RED_X RED_Y < <(awk '$1 == "layer" && ++n == 2 { print $2, $4, $5 }' "$OUT/project.txt")
FOLDER="$HOME_DIR/Documents/drawings/$PROJECT"
[ -s "$FOLDER/layers.txt" ] && [ -s "$FOLDER/flat.png" ] || { echo "FAIL: the project was not written"; exit 1; }
echo "project $PROJECT: blue layer $BLUE at ($BLUE_X, $BLUE_Y), red layer $RED at ($RED_X, $RED_Y)"

WIN=""
start_app() { start_window "$BIN" "$HOME_DIR" "$OUT/app.log"; }
# The top-left corner of the canvas (in its "#fafafa") in an editor screenshot, as "x y". Its
# place may differ by a few pixels from one launch to the next, so positions are compared
# relative to it.
canvas_origin() {
  local file=$1
  local size
  size=$(identify -format '%w %h' "$file")
  convert "$file" -depth 8 rgb:- | python3 -c '
import sys
w, h = map(int, sys.argv[1].split())
data = sys.stdin.buffer.read()
white = lambda x, y: all(246 <= c <= 254 for c in data[(y * w + x) * 3:(y * w + x) * 3 + 3])
top = next(y for y in range(h) if white(200, y))
left = next(x for x in range(w) if white(x, top + 10))
print(left, top)
' "$size"
}

# Opens the project from its page in the gallery (the only project, next to the tile) and
# waits for the editor.
open_from_tile() {
  wait_for_gallery "$1-gallery.png" "first screen ($1)" || exit 1
  gallery_swipe "$WIN" left
  # The page shows the project's flat.png: its white canvas.
  wait_for_pixel "$1-page.png" 293 186 250 250 250 8 "project page ($1)" || exit 1
  click $GALLERY_PAGE_X $GALLERY_PAGE_Y
  wait_for_editor "$1-editor.png" || exit 1
  expect_not_gallery "$OUT/$1-editor.png" "the editor replaced the first screen ($1)"
  # Drawn where it stays: the workspace reaches the window's top edge, nothing of the first
  # screen above it.
  expect_pixel "$OUT/$1-editor.png" 5 1 85 85 85 6 "the editor is drawn in place ($1)"
  expect_pixel "$OUT/$1-editor.png" 400 1 85 85 85 6 "the editor is drawn in place ($1)"
}
# The selection tab over the canvas at the top: shown while a layer is selected.
SELECTION_TAB="160 70 255 255 255"
# colour_pixels FILE R G B: how many pixels are near that colour.
colour_pixels() { local n; read -r _ _ n < <(find_colour "$@") || true; echo "${n:-0}"; }
# colour_near FILE R G B X Y TOLERANCE MIN MAX: the colour's centre is within TOLERANCE of (X, Y)
# and its pixel count between MIN and MAX.
colour_near() {
  local cx cy n
  read -r cx cy n < <(find_colour "$1" "$2" "$3" "$4") || return 1
  near "$cx" "$5" "$7" && near "$cy" "$6" "$7" && ((n >= $8 && n <= $9))
}
no_colour() { (($(colour_pixels "$@") == 0)); }

# The state file's "center" of a layer, as "x y".
state_center() {
  python3 - "$FOLDER/$1" <<'EOF'
import plistlib, re, sys
archive = plistlib.load(open(sys.argv[1], "rb"))
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
state = {objects[k.data]: objects[v.data] for k, v in zip(root["NS.keys"], root["NS.objects"])}
x, y = re.fullmatch(r"\{(\S+), (\S+)\}", state["center"]).groups()
print(float(x), float(y))
EOF
}
layer_ids() { layers_txt_ids "$FOLDER/layers.txt"; }
IDS_BEFORE=$(layer_ids)

# ---- first run ----
start_app
open_from_tile first
read -r BX BY BN < <(find_colour "$OUT/first-editor.png" 0 0 255)
[ "${BN:-0}" -gt 1000 ] || { echo "FAIL: the blue layer is not on the canvas"; exit 1; }
echo "blue layer on screen at ($BX, $BY)"
# Nothing is selected yet: no selection tab over the canvas at the top.
expect_pixel "$OUT/first-editor.png" $SELECTION_TAB 8 "no selection yet"

# A layer selected and confirmed with the check mark is no edit: back leaves at once (and
# fails when a dialog shows instead).
click "$BX" "$BY"
wait_for_not_pixel first-selected.png $SELECTION_TAB 40 "the click selected the blue layer" || exit 1
click 270 70
wait_for_pixel first-confirmed.png $SELECTION_TAB 8 "the check mark ended the selection" || exit 1
click 38 698
wait_for_gallery left.png "no edits, no question: back on the first screen" || exit 1

# Opened again.
open_from_tile reopened
read -r RX0 RY0 RN0 < <(find_colour "$OUT/reopened-editor.png" 255 0 0)
[ "${RN0:-0}" -gt 1000 ] || { echo "FAIL: the red layer is not on the canvas"; exit 1; }
# A click on the red layer, which lies behind the blue one in the stack, selects it; Delete
# removes it as the tab's delete button would, and Ctrl+Z brings it back.
click "$RX0" "$RY0"
wait_for_not_pixel red-selected.png $SELECTION_TAB 40 "the click selected the red layer (selection tab shown)" || exit 1
key Delete
wait_for_screen red-deleted.png "Delete removed the red layer" no_colour 255 0 0 ||
  { echo "  $(colour_pixels "$OUT/red-deleted.png" 255 0 0) red pixels left"; exit 1; }
BN1=$(colour_pixels "$OUT/red-deleted.png" 0 0 255)
(( BN1 * 100 >= BN * 97 )) || { echo "FAIL: Delete took the blue layer too"; exit 1; }
echo "ok: Delete removed the red layer only"
key ctrl+z
wait_for_screen red-back.png "Ctrl+Z brought the red layer back" \
  colour_near 255 0 0 "$RX0" "$RY0" 1 $((RN0 * 97 / 100)) $((RN0 * 103 / 100)) ||
  { echo "  red: $(find_colour "$OUT/red-back.png" 255 0 0)"; exit 1; }

# The blue layer: selected, resized by its lower-right handle (grabbed just outside the
# corner), then dragged; the first drag after the resize moves it.
click "$BX" "$BY"
wait_for_not_pixel selected.png $SELECTION_TAB 40 "the click selected the layer (selection tab shown)" || exit 1
HALF=$(python3 -c "import math; print(round(math.sqrt($BN) / 2))")
drag $((BX + HALF + 5)) $((BY + HALF + 5)) 14 14
blue_grew() { (($(colour_pixels "$1" 0 0 255) * 100 > BN1 * 108)); }
wait_for_screen resized.png "the corner handle resized the blue layer" blue_grew ||
  { echo "  $BN1 -> $(colour_pixels "$OUT/resized.png" 0 0 255) pixels"; exit 1; }
wait_for_still resized.png "the resize came to rest" || exit 1
read -r BX BY BN < <(find_colour "$OUT/resized.png" 0 0 255)
echo "blue layer resized to $BN pixels"
DX=-80 DY=-100
drag "$BX" "$BY" $DX $DY
# The tab's OK button ends transform mode, so the selection border no longer covers the layer.
click 270 70
dragged() { pixel_near "$1" $SELECTION_TAB 8 && colour_near "$1" 0 0 255 $((BX + DX)) $((BY + DY)) 4 1 999999; }
wait_for_screen dragged.png "the blue layer was dragged by ($DX, $DY) and the selection ended" dragged ||
  { echo "  blue: $(find_colour "$OUT/dragged.png" 0 0 255), expected about ($((BX + DX)), $((BY + DY)))"; exit 1; }
read -r MX MY MN < <(find_colour "$OUT/dragged.png" 0 0 255)
echo "blue layer dragged to ($MX, $MY)"

# Leave with Save. The bar's save button opens the export menu, which is not on screen yet;
# the back button's "Canceling Changes" dialog offers the same Save.
save_through_back_button || exit 1
expect_gallery "$OUT/saved.png" "first screen after the save"

# The saved folder: the same layers in the same order, the blue one's centre moved up and left
# (the drag in canvas pixels; the canvas is shown scaled down), the red one's unchanged.
IDS_AFTER=$(layer_ids)
[ "$IDS_AFTER" = "$IDS_BEFORE" ] || { echo "FAIL: layers.txt lists '$IDS_AFTER', expected '$IDS_BEFORE'"; exit 1; }
echo "ok: layers.txt lists the same layers in the same order"
read -r SX SY < <(state_center "$BLUE")
read -r RX RY < <(state_center "$RED")
echo "saved centres: blue ($SX, $SY) (was ($BLUE_X, $BLUE_Y)), red ($RX, $RY)"
python3 - "$SX" "$SY" "$BLUE_X" "$BLUE_Y" "$RX" "$RY" "$RED_X" "$RED_Y" "$DX" "$DY" <<'EOF' || exit 1
import sys
sx, sy, bx, by, rx, ry, ox, oy, dx, dy = map(float, sys.argv[1:])
ok = True
# The canvas is shown at about 0.3 points per pixel: a drag of (dx, dy) points moves the layer
# about (dx, dy) / 0.3 pixels.
if not (dx / 0.2 < sx - bx < dx / 0.45 and dy / 0.2 < sy - by < dy / 0.45):
    print(f"FAIL: the blue layer's saved centre moved by ({sx - bx:.1f}, {sy - by:.1f})"); ok = False
if abs(rx - ox) > 1e-6 or abs(ry - oy) > 1e-6:
    print(f"FAIL: the red layer's saved centre changed to ({rx}, {ry})"); ok = False
if ok:
    print(f"ok: the blue layer's saved centre moved by ({sx - bx:.1f}, {sy - by:.1f}); the red one stayed")
sys.exit(0 if ok else 1)
EOF
# The editor is released about two seconds after it reports ("Old Views released", the second
# time); the program must still answer then.
released_twice() { (($(grep -c "Old Views released" "$OUT/app.log") >= 2)); }
wait_until "the editor was released" released_twice || exit 1
stop_app

# ---- second run: the project opens as it was saved ----
start_app
open_from_tile second
# Positions on the canvas: what the first run showed after the drag, and what the second shows.
read -r OX1 OY1 < <(canvas_origin "$OUT/dragged.png")
read -r OX2 OY2 < <(canvas_origin "$OUT/second-editor.png")
echo "canvas at ($OX1, $OY1) in the first run, ($OX2, $OY2) in the second"
[ "$OX1 $OY1" = "$OX2 $OY2" ] || { echo "FAIL: the canvas moved between launches"; exit 1; }
SX2=0 SY2=0
read -r RX2 RY2 RN2 < <(find_colour "$OUT/second-editor.png" 0 0 255)
echo "blue layer after the relaunch at ($RX2, $RY2)"
near "${RX2:-0}" $((MX + SX2)) 2 && near "${RY2:-0}" $((MY + SY2)) 2 ||
  { echo "FAIL: the blue layer reopened at ($RX2, $RY2), saved at ($((MX + SX2)), $((MY + SY2)))"; exit 1; }
(( RN2 * 100 >= MN * 97 && RN2 * 100 <= MN * 103 )) ||
  { echo "FAIL: the blue layer covers $RN2 pixels after the relaunch, $MN before"; exit 1; }
expect_pixel "$OUT/second-editor.png" $((MX + SX2)) $((MY + SY2)) 0 0 255 12 "blue where the layer was dragged"
expect_pixel "$OUT/second-editor.png" $((BX + SX2)) $((BY + SY2)) 255 255 255 8 "white where the layer was before the drag"
read -r RRX RRY _ < <(find_colour "$OUT/second-editor.png" 255 0 0)
read -r FRX FRY _ < <(find_colour "$OUT/dragged.png" 255 0 0)
near "${RRX:-0}" $((FRX + SX2)) 1 && near "${RRY:-0}" $((FRY + SY2)) 1 ||
  { echo "FAIL: the red layer moved from ($((FRX + SX2)), $((FRY + SY2))) to ($RRX, $RRY)"; exit 1; }
echo "ok: the red layer is where it was"

kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
stop_app
echo "road test: ok"
