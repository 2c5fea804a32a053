#!/usr/bin/env bash
# The layers strip in a real window under Xvfb, driven with xdotool: a saved project of four
# layers is opened from the first screen, the strip is opened with the Layers button, a layer
# is selected, another hidden with its eye, and a third dragged to the front by a long press;
# the project is saved through the back button's dialog, and layers.txt is read back with
# python's plistlib (order and visible flags).
# Usage: layers_strip_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"

# The project, written by the editor's own save code: blue, green, red, yellow, front first.
"$MAKE_PROJECT" "$HOME_DIR" layers >"$OUT/project.txt"
PROJECT=$(awk '$1 == "project" { print $2 }' "$OUT/project.txt")
id_of() { awk -v c="$1" '$1 == "layer" && $4 == c { print $2 }' "$OUT/project.txt"; }
BLUE=$(id_of blue) GREEN=$(id_of green) RED=$(id_of red) YELLOW=$(id_of yellow)
FOLDER="$HOME_DIR/Documents/drawings/$PROJECT"
[ -s "$FOLDER/layers.txt" ] || { echo "FAIL: the project was not written"; exit 1; }

start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery.png "the first screen" || exit 1

# Centre "x y" of the pixels near a colour inside a box (nothing when there are none).
find_in_box() {
  local file=$1 r=$2 g=$3 b=$4 x0=$5 y0=$6 x1=$7 y1=$8
  convert "$file" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" -depth 8 rgb:- | python3 -c '
import sys
w, h, r, g, b, x0, y0 = map(int, sys.argv[1:])
d = sys.stdin.buffer.read()
n = sx = sy = 0
for i in range(0, w * h * 3, 3):
    if abs(d[i] - r) <= 30 and abs(d[i + 1] - g) <= 30 and abs(d[i + 2] - b) <= 30:
        p = i // 3; n += 1; sx += p % w; sy += p // w
if n > 200:
    print(x0 + round(sx / n), y0 + round(sy / n))
' "$((x1 - x0))" "$((y1 - y0))" "$r" "$g" "$b" "$x0" "$y0"
}
# The strip lies above the bottom bar: the band y 520..615 of the 414x736 window (the canvas
# ends at 517).
STRIP="0 520 414 615"
thumb() { find_in_box "$1" "$2" "$3" "$4" $STRIP; }
# The thumbnails' order, left to right, as colour names.
strip_order() {
  local file=$1 name x y
  for name in blue:0:0:255 green:0:255:0 red:255:0:0 yellow:255:255:0; do
    IFS=: read -r n r g b <<<"$name"
    read -r x y < <(thumb "$file" "$r" "$g" "$b") || true
    [ -n "${x:-}" ] && echo "$x $n"
    x=""
  done | sort -n | awk '{ printf "%s%s", (NR > 1 ? " " : ""), $2 }'
}

# strip_shows FILE ORDER: the thumbnails stand in that order.
strip_shows() { [ "$(strip_order "$1")" = "$2" ]; }
# canvas_shows FILE R G B: a layer of that colour shows on the canvas.
canvas_shows() { [ -n "$(find_in_box "$1" "$2" "$3" "$4" 0 0 414 500)" ]; }

# ---- open the project, then the strip ----
open_from_first_screen || exit 1
[ -z "$(thumb "$OUT/editor.png" 0 0 255)" ] || { echo "FAIL: a strip is showing before the Layers button"; exit 1; }
click 382 44  # the Layers button in the top-right corner
wait_for_screen strip.png "the strip shows the layers front first: blue green red yellow" \
  strip_shows "blue green red yellow" || { echo "  it shows '$(strip_order "$OUT/strip.png")'"; exit 1; }
wait_for_still strip.png "the strip came to rest" "414x95+0+520" || exit 1

# ---- select the red layer ----
read -r RX RY < <(thumb "$OUT/strip.png" 255 0 0)
click "$RX" "$RY"
# The ring (E9433B, 2 points) around the red thumbnail's white cell, 40 points from its middle.
wait_for_pixel selected.png $((RX - 39)) "$RY" 233 67 59 30 "the ring on the red thumbnail" || exit 1
read -r BX BY < <(thumb "$OUT/strip.png" 0 0 255)
expect_pixel "$OUT/selected.png" $((BX - 39)) "$BY" 255 255 255 10 "no ring on the blue thumbnail"

# ---- hide the green layer with its eye (the cell's bottom-right corner) ----
read -r GX GY < <(thumb "$OUT/selected.png" 0 255 0)
canvas_shows "$OUT/selected.png" 0 255 0 || { echo "FAIL: no green layer on the canvas"; exit 1; }
click $((GX + 25)) $((GY + 25))
green_hidden() { ! canvas_shows "$1" 0 255 0; }
wait_for_screen hidden.png "the eye hid the green layer" green_hidden || exit 1
wait_for_still hidden.png "the strip came to rest" "414x95+0+520" || exit 1

# ---- drag the yellow thumbnail to the front: long press, then move ----
read -r YX YY < <(thumb "$OUT/hidden.png" 255 255 0)
read -r BX BY < <(thumb "$OUT/hidden.png" 0 0 255)
xdotool mousemove --window "$WIN" "$YX" "$YY" mousedown 1
sleep 0.9  # held: a long press
for ((i = 1; i <= 12; i++)); do
  xdotool mousemove --window "$WIN" $((YX + (BX - 10 - YX) * i / 12)) "$YY"
  sleep 0.04
done
sleep 0.2
xdotool mouseup 1
wait_for_screen reordered.png "the drag put yellow in front: yellow blue green red" \
  strip_shows "yellow blue green red" || { echo "  the strip shows '$(strip_order "$OUT/reordered.png")'"; exit 1; }
wait_for_still reordered.png "the strip came to rest" "414x95+0+520" || exit 1
read -r YX YY < <(thumb "$OUT/reordered.png" 255 255 0)
expect_pixel "$OUT/reordered.png" $((YX - 39)) "$YY" 233 67 59 30 "the ring went with the dragged layer"

# ---- leave with Save ----
save_through_back_button || exit 1

# ---- the saved project ----
python3 - "$FOLDER/layers.txt" "$YELLOW" "$BLUE" "$GREEN" "$RED" <<'EOF' || exit 1
import plistlib, sys
archive = plistlib.load(open(sys.argv[1], "rb"))
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
layers = [objects[u.data] for u in root["NS.objects"]]
ids = [objects[l["layerID"].data] for l in layers]
visible = {objects[l["layerID"].data]: l.get("visible") for l in layers}
yellow, blue, green, red = sys.argv[2:6]
ok = True
if ids[:4] != [yellow, blue, green, red]:
    print("FAIL: layers.txt order is", ids); ok = False
if visible[green] is not False:
    print("FAIL: the green layer is saved visible =", visible[green]); ok = False
for name, i in (("yellow", yellow), ("blue", blue), ("red", red)):
    if visible[i] is not True:
        print(f"FAIL: the {name} layer is saved visible = {visible[i]}"); ok = False
if ok:
    print("ok: layers.txt lists yellow, blue, green, red, with only green hidden")
sys.exit(0 if ok else 1)
EOF
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "layers strip test: ok"
