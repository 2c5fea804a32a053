#!/usr/bin/env bash
# A poster made from nothing in the real window under Xvfb, by clicks and keys only: a new
# project; a wallpaper, a photo from the Pictures folder through the photo picker and a brand
# design from the design picker; a stroke drawn on the canvas and a rectangle from the shape
# menu, each landing in a layer of its own; zoom in and out with the held zoom buttons; the
# brand design moved, the move undone and redone; a text sticker typed and given a font,
# colour, outline and shadow; saved through the back button; reopened from the first screen.
# The reopened canvas looks as it did before the save, and layers.txt, read with plistlib,
# lists every layer with its files.
# Usage: poster_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
# A photo in the home's Pictures folder (the photo library and, with HOME there, the
# desktop's Pictures folder too).
mkdir -p "$HOME_DIR/Pictures"
convert -size 800x500 gradient:'#1d3557-#a8dadc' -fill white -draw "circle 400,250 400,130" \
  "$HOME_DIR/Pictures/harbour.jpg"
export HOME="$HOME_DIR"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
sleep 1

# A button held down for SECONDS.
hold() {
  xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
  sleep "$3"
  xdotool mouseup 1
  sleep 0.4
}
# How many pixels of a box (default: the canvas area, between the top and the bottom buttons)
# differ between two shots by more than 48 in a channel, and how many the box has:
# "differing total".
differing() {
  local a=$1 b=$2 x0=${3:-0} y0=${4:-70} x1=${5:-414} y1=${6:-600}
  python3 - "$a" "$b" "$((x1 - x0))x$((y1 - y0))+$x0+$y0" <<'EOF'
import subprocess, sys
def rgb(path):
    return subprocess.run(["convert", path, "-crop", sys.argv[3], "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout
a, b = rgb(sys.argv[1]), rgb(sys.argv[2])
n = sum(1 for i in range(0, min(len(a), len(b)), 3) if max(abs(a[i + k] - b[i + k]) for k in range(3)) > 48)
print(n, len(a) // 3)
EOF
}
# The selection tab's OK button: ends a selection.
confirm() { click 270 70; sleep 0.6; }
# The design picker's close button.
close_picker() { click 392 543; sleep 0.8; }

# ---- a new project ----
click $GALLERY_START_X $GALLERY_START_Y
sleep 1.5
shot new.png
expect_not_gallery "$OUT/new.png" "the editor replaced the first screen"
expect_pixel "$OUT/new.png" 207 300 250 250 250 4 "an empty canvas in its #fafafa"

# ---- a wallpaper and a brand design ----
click 146 698
sleep 1.2
shot wallpapers.png
click 50 650
sleep 0.6
close_picker
shot wallpaper.png
expect_not_pixel "$OUT/wallpaper.png" 207 560 250 250 250 12 "the wallpaper covers the canvas"
confirm

# ---- a photo from the Pictures folder, through the import choice and the picker ----
click 77 640
sleep 0.8
shot import.png
click 207 359  # Photo Library
sleep 1.5
shot picker.png
expect_pixel "$OUT/picker.png" 300 400 255 255 255 4 "the photo picker over the editor"
click 51 115   # the first photo of the grid
sleep 1.5
confirm
shot photo.png
read -r _ _ PN < <(find_colour "$OUT/photo.png" 255 255 255 6)
[ "${PN:-0}" -gt 3000 ] || { echo "FAIL: the photo is not on the canvas"; exit 1; }
echo "ok: the photo is on the canvas ($PN pixels of its white disc)"

click 207 698
sleep 1.2
shot brands.png
click 65 650
sleep 0.6
close_picker
confirm
shot brand.png
# The first brand design is a coral badge in the middle of the canvas.
read -r BX BY BN < <(find_colour "$OUT/brand.png" 233 105 80 24)
[ "${BN:-0}" -gt 2000 ] || { echo "FAIL: no brand design on the canvas"; exit 1; }
echo "ok: brand design at ($BX, $BY), $BN pixels"

# ---- a stroke, and a rectangle from the shape menu ----
drag 70 100 100 50
shot stroke.png
read -r N _ < <(differing "$OUT/brand.png" "$OUT/stroke.png" 60 90 180 160)
[ "$N" -gt 200 ] || { echo "FAIL: the stroke is not on the canvas ($N pixels changed)"; exit 1; }
echo "ok: the stroke is on the canvas ($N pixels changed)"
click 207 640
sleep 0.8
shot menu.png
click 277 563  # the third entry: rectangle outline
sleep 0.6
drag 80 470 140 90
shot rectangle.png
read -r N _ < <(differing "$OUT/stroke.png" "$OUT/rectangle.png" 70 460 230 570)
[ "$N" -gt 600 ] || { echo "FAIL: the rectangle is not on the canvas ($N pixels changed)"; exit 1; }
# An outline: inside it the wallpaper still shows.
read -r N _ < <(differing "$OUT/stroke.png" "$OUT/rectangle.png" 100 490 200 540)
[ "$N" -eq 0 ] || { echo "FAIL: the rectangle's inside changed ($N pixels)"; exit 1; }
echo "ok: the rectangle outline is on the canvas"

# ---- zoom in, then out to the smallest zoom (where the reopened canvas is compared) ----
hold 338 44 1
shot zoomed-in.png
read -r _ _ ZN < <(find_colour "$OUT/zoomed-in.png" 233 105 80 24)
(( ZN * 100 > BN * 115 )) || { echo "FAIL: zooming in did not enlarge the design ($BN -> $ZN pixels)"; exit 1; }
hold 294 44 2.5
shot zoomed-out.png
read -r OX OY ON < <(find_colour "$OUT/zoomed-out.png" 233 105 80 24)
(( ON * 100 < BN * 80 )) || { echo "FAIL: zooming out did not shrink the design ($BN -> $ON pixels)"; exit 1; }
echo "ok: zoomed in ($ZN pixels of the design) and out ($ON)"

# ---- move the brand design; undo and redo the move ----
click "$OX" "$OY"
sleep 0.8
drag "$OX" "$OY" 30 -24
confirm
shot moved.png
read -r MX MY _ < <(find_colour "$OUT/moved.png" 233 105 80 24)
near "$MX" $((OX + 30)) 3 && near "$MY" $((OY - 24)) 3 || { echo "FAIL: the design is at ($MX, $MY) after the move"; exit 1; }
click 32 44
sleep 0.8
shot undone.png
read -r UX UY _ < <(find_colour "$OUT/undone.png" 233 105 80 24)
near "$UX" "$OX" 2 && near "$UY" "$OY" 2 || { echo "FAIL: undo left the design at ($UX, $UY)"; exit 1; }
key() { xdotool windowfocus --sync "$WIN" 2>/dev/null || true; xdotool key "$1"; sleep 0.6; }
key ctrl+y
shot before-save.png
read -r RX RY _ < <(find_colour "$OUT/before-save.png" 233 105 80 24)
near "$RX" "$MX" 2 && near "$RY" "$MY" 2 || { echo "FAIL: redo left the design at ($RX, $RY)"; exit 1; }
echo "ok: moved to ($MX, $MY), undone, redone"

# ---- a text sticker: "Hello", another font, a colour, an outline and a shadow ----
# The text panel's places (the phone layout with the panel open).
TEXT_TAB="267 698" ADD="207 672" DONE_KEY="368 713" FONT_NEXT="356 664"
STROKE_MODE="324 599" SHADOW_MODE="353 599" SWATCH_Y=714
# A drag through the given points that stops before it lets go (no fling).
drag_through() {
  xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
  shift 2
  while (($#)); do xdotool mousemove --window "$WIN" "$1" "$2"; sleep 0.03; shift 2; done
  sleep 0.3
  xdotool mouseup 1
}
click $TEXT_TAB
sleep 1
click $ADD
sleep 1
xdotool type --delay 60 "Hello"
sleep 0.5
shot typed.png
read -r N _ < <(differing "$OUT/before-save.png" "$OUT/typed.png" 60 70 354 420)
[ "$N" -gt 100 ] || { echo "FAIL: no text on the canvas ($N pixels changed)"; exit 1; }
click $DONE_KEY
sleep 1
click $FONT_NEXT
sleep 1.2
drag_through 380 $SWATCH_Y 300 $SWATCH_Y 200 $SWATCH_Y 150 $SWATCH_Y
sleep 0.5
click 207 $SWATCH_Y
sleep 0.8
click $STROKE_MODE
sleep 1.4
click 320 $SWATCH_Y
sleep 0.5
drag_through 22 544 30 544 36 544
sleep 0.5
click $SHADOW_MODE
sleep 1.4
click 280 $SWATCH_Y
sleep 0.5
drag_through 124 666 150 666 175 666
drag_through 329 666 360 666 380 666
sleep 0.5
shot styled.png
drag_through 240 540 240 580 240 640 240 700
sleep 1
confirm
shot before-save.png
read -r N _ < <(differing "$OUT/typed.png" "$OUT/before-save.png" 60 70 354 420)
[ "$N" -gt 20 ] || { echo "FAIL: the sticker's style did not change its look"; exit 1; }
echo "ok: \"Hello\" typed and styled ($N pixels changed by the style)"

# ---- save, reopen, compare ----
save_through_back_button
sleep 2
open_from_first_screen
hold 294 44 1.5
shot reopened.png
read -r N TOTAL < <(differing "$OUT/before-save.png" "$OUT/reopened.png")
echo "reopened canvas: $N of $TOTAL pixels differ"
(( N * 1000 <= TOTAL * 5 )) || { echo "FAIL: the reopened canvas differs from the one saved"; exit 1; }

FOLDER=$(ls -d "$HOME_DIR"/Documents/drawings/*-*)
python3 - "$FOLDER" <<'EOF'
import os, plistlib, sys
folder = sys.argv[1]
archive = plistlib.load(open(os.path.join(folder, "layers.txt"), "rb"))
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
layers = [objects[u.data] for u in root["NS.objects"]]
names = [objects[l["layerName"].data] for l in layers]
print("layers.txt:", names)
# The wallpaper, the photo, the brand design, the stroke's, the rectangle's and the sticker's
# layers.
ok = len(names) == 6 and names.count("Brand") == 1 and names.count("Text") == 1
ok = ok and set(names) <= {"Wallpaper", "Brand", "Extra", "Text"}
for l, name in zip(layers, names):
    ident = objects[l["layerID"].data]
    # A text layer's picture is its sticker, kept as text.
    for f in (ident, ident + ("Label.txt" if name == "Text" else ".png")):
        if not os.path.isfile(os.path.join(folder, f)):
            print("FAIL: no", f); ok = False
if not ok:
    print("FAIL: layers.txt does not list the poster's layers"); sys.exit(1)
print("ok: layers.txt lists every layer, each with its state and picture")
EOF
echo "poster test: ok"
