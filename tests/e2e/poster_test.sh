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
wait_for_gallery gallery.png "the first screen" || exit 1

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
# differing_over FILE OTHER X0 Y0 X1 Y1 N: more than N pixels of the box differ (as above).
differing_over() { local n; read -r n _ < <(differing "$1" "$2" "$3" "$4" "$5" "$6"); ((n > $7)); }
# The coral of the first brand design, a badge.
CORAL="233 105 80 24"
coral_pixels() { local n; read -r _ _ n < <(find_colour "$1" $CORAL) || true; echo "${n:-0}"; }
coral_at() {
  local cx cy
  read -r cx cy _ < <(find_colour "$1" $CORAL) || return 1
  near "$cx" "$2" "$4" && near "$cy" "$3" "$4"
}
# The selection tab's OK button: ends a selection.
confirm() {
  click 270 70
  wait_for_screen "${1:-confirmed.png}" "the OK button ended the selection" no_selection_tab
}
# The pickers and panels over the bottom bar are closed when the editor's white bottom bar
# shows again.
bar_shown() { wait_for_pixel "$1" 100 700 250 250 250 8 "$2" && wait_for_still "$1" "the editor came to rest"; }
# The design picker's close button.
close_picker() { click 392 543; bar_shown "${1:-closed.png}" "the design picker closed"; }
# The design picker: its dark header and a row of designs at rest.
picker_shown() {
  wait_for_pixel "$1" 60 543 17 17 17 6 "the design picker" && wait_for_still "$1" "the picker came to rest" 414x200+0+536
}
# hold_until X Y NAME WHAT CHECK [ARGS...]: a button held down until the screen shows CHECK
# (screenshot NAME), then let go.
hold_until() {
  local x=$1 y=$2 name=$3 what=$4 ok=0
  shift 4
  xdotool mousemove --window "$WIN" "$x" "$y" mousedown 1
  wait_for_screen "$name" "$what" "$@" || ok=1
  xdotool mouseup 1
  return $ok
}

# ---- a new project ----
click $GALLERY_START_X $GALLERY_START_Y
wait_for_editor new.png || exit 1
expect_not_gallery "$OUT/new.png" "the editor replaced the first screen"
expect_pixel "$OUT/new.png" 207 300 250 250 250 4 "an empty canvas in its #fafafa"

# ---- a wallpaper and a brand design ----
click 146 698
picker_shown wallpapers.png || exit 1
click 50 650
wait_for_screen wallpaper-added.png "the wallpaper was added and selected" selection_tab || exit 1
close_picker wallpaper.png || exit 1
expect_not_pixel "$OUT/wallpaper.png" 207 560 250 250 250 12 "the wallpaper covers the canvas"
confirm || exit 1

# ---- a photo from the Pictures folder, through the import choice and the picker ----
shot before-import.png
click 77 640
wait_for_screen import.png "the import choice" differs "$OUT/before-import.png" 200x100+107+300 2000 || exit 1
wait_for_still import.png "the import choice came to rest" || exit 1
click 207 359  # Photo Library
wait_for_pixel picker.png 300 400 255 255 255 4 "the photo picker over the editor" || exit 1
# The first photo of the grid: the harbour's dark blue top.
wait_for_pixel picker.png 20 80 53 80 109 24 "the picker shows the photo" || exit 1
click 51 115   # the first photo of the grid
wait_for_screen photo-added.png "the photo was added and selected" selection_tab || exit 1
confirm photo.png || exit 1
read -r _ _ PN < <(find_colour "$OUT/photo.png" 255 255 255 6)
[ "${PN:-0}" -gt 3000 ] || { echo "FAIL: the photo is not on the canvas"; exit 1; }
echo "ok: the photo is on the canvas ($PN pixels of its white disc)"

click 207 698
picker_shown brands.png || exit 1
click 65 650
wait_for_screen brand-added.png "the brand design was added and selected" selection_tab || exit 1
close_picker || exit 1
confirm brand.png || exit 1
wait_for_still brand.png "the editor came to rest" || exit 1
# The first brand design is a coral badge in the middle of the canvas.
read -r BX BY BN < <(find_colour "$OUT/brand.png" $CORAL)
[ "${BN:-0}" -gt 2000 ] || { echo "FAIL: no brand design on the canvas"; exit 1; }
echo "ok: brand design at ($BX, $BY), $BN pixels"

# ---- a stroke, and a rectangle from the shape menu ----
drag 70 100 100 50
wait_for_screen stroke.png "the stroke is on the canvas" differing_over "$OUT/brand.png" 60 90 180 160 200 || exit 1
wait_for_still stroke.png "the editor came to rest" || exit 1
click 207 640
wait_for_screen menu.png "the shape menu" differs "$OUT/stroke.png" 200x240+200+490 1000 || exit 1
wait_for_still menu.png "the shape menu came to rest" || exit 1
click 277 563  # the third entry: rectangle outline
wait_for_screen menu-closed.png "the shape menu closed" same_as "$OUT/stroke.png" 40x200+370+490 20 || exit 1
drag 80 470 140 90
wait_for_screen rectangle.png "the rectangle is on the canvas" differing_over "$OUT/stroke.png" 70 460 230 570 600 ||
  exit 1
wait_for_still rectangle.png "the editor came to rest" || exit 1
# An outline: inside it the wallpaper still shows.
read -r N _ < <(differing "$OUT/stroke.png" "$OUT/rectangle.png" 100 490 200 540)
[ "$N" -eq 0 ] || { echo "FAIL: the rectangle's inside changed ($N pixels)"; exit 1; }
echo "ok: the rectangle outline is on the canvas"

# ---- zoom in, then out to the smallest zoom (where the reopened canvas is compared) ----
# A zoom button zooms while it is held: held until the design shows larger (smaller); the
# zoom-out button then until the zoom stops at its smallest.
# On a busy machine screenshots come far apart and the held zoom may carry the design out of
# view between two of them: that is zoomed in too.
zoomed_in() {
  local n
  n=$(coral_pixels "$1")
  ((n * 100 > BN * 115)) || { ((n * 100 < BN * 50)) && differs "$1" "$OUT/rectangle.png" 414x530+0+70 1000; }
}
zoomed_out() { (($(coral_pixels "$1") * 100 < BN * 80)); }
hold_until 338 44 zoomed-in.png "zooming in enlarged the design (or carried it out of view)" zoomed_in || exit 1
ZN=$(coral_pixels "$OUT/zoomed-in.png")
xdotool mousemove --window "$WIN" 294 44 mousedown 1
wait_for_screen zoomed-out.png "zooming out shrank the design" zoomed_out &&
  wait_for_still zoomed-out.png "the smallest zoom" || { xdotool mouseup 1; exit 1; }
xdotool mouseup 1
read -r OX OY ON < <(find_colour "$OUT/zoomed-out.png" $CORAL)
echo "ok: zoomed in ($ZN pixels of the design) and out ($ON)"

# ---- move the brand design; undo and redo the move ----
click "$OX" "$OY"
wait_for_screen selected.png "the click selected the brand design" selection_tab || exit 1
drag "$OX" "$OY" 30 -24
confirm moved.png || exit 1
wait_for_screen moved.png "the design moved by (30, -24)" coral_at $((OX + 30)) $((OY - 24)) 3 ||
  { echo "  it is at $(find_colour "$OUT/moved.png" $CORAL)"; exit 1; }
read -r MX MY _ < <(find_colour "$OUT/moved.png" $CORAL)
click 32 44
wait_for_screen undone.png "undo put the design back" coral_at "$OX" "$OY" 2 ||
  { echo "  it is at $(find_colour "$OUT/undone.png" $CORAL)"; exit 1; }
key ctrl+y
wait_for_screen before-text.png "redo moved it again" coral_at "$MX" "$MY" 2 ||
  { echo "  it is at $(find_colour "$OUT/before-text.png" $CORAL)"; exit 1; }
echo "ok: moved to ($MX, $MY), undone, redone"

# ---- a text sticker: "Hello", another font, a colour, an outline and a shadow ----
# The text panel's places (the phone layout with the panel open).
TEXT_TAB="267 698" ADD="207 672" DONE_KEY="368 713" FONT_NEXT="356 664"
STROKE_MODE="324 599" SHADOW_MODE="353 599" SWATCH_Y=714
PANEL=414x240+0+496 SWATCHES=414x40+0+696 CANVAS=294x350+60+70
# A drag through the given points that stops before it lets go (no fling).
drag_through() {
  xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
  shift 2
  while (($#)); do xdotool mousemove --window "$WIN" "$1" "$2"; sleep 0.03; shift 2; done
  sleep 0.3
  xdotool mouseup 1
}
# panel_step NAME BEFORE WHAT: screenshots NAME until the canvas looks different from BEFORE,
# then until the panel is at rest.
panel_step() {
  wait_for_screen "$1" "$3" differs "$OUT/$2" "$CANVAS" 20 && wait_for_still "$1" "the panel came to rest" "$PANEL"
}
click $TEXT_TAB
wait_for_pixel panel.png 207 672 255 255 255 40 "the text panel's add button" || exit 1
wait_for_still panel.png "the panel came to rest" "$PANEL" || exit 1
click $ADD
wait_for_pixel keyboard.png 300 713 170 170 170 12 "the keyboard opened on the sticker" || exit 1
xdotool type --delay 60 "Hello"
typed() { differing_over "$1" "$OUT/before-text.png" 60 70 354 420 100; }
wait_for_screen typed.png "the text is on the canvas" typed || exit 1
click $DONE_KEY
font_strip() { [ "$(pixel "$1" 207 664)" != "$(pixel "$OUT/panel.png" 207 664)" ]; }
wait_for_screen controls.png "Done shows the style controls" font_strip || exit 1
wait_for_still controls.png "the panel came to rest" "$PANEL" || exit 1
click $FONT_NEXT
panel_step font.png controls.png "the sticker took the next font" || exit 1
drag_through 380 $SWATCH_Y 300 $SWATCH_Y 200 $SWATCH_Y 150 $SWATCH_Y
wait_for_screen colours.png "the colour strip scrolled" differs "$OUT/font.png" "$SWATCHES" 200 || exit 1
wait_for_still colours.png "the colour strip came to rest" "$SWATCHES" || exit 1
click 207 $SWATCH_Y
panel_step coloured.png colours.png "the sticker took a colour" || exit 1
click $STROKE_MODE
wait_for_pixel stroke-mode.png 316 592 19 190 236 40 "Stroke mode chosen" || exit 1
wait_for_still stroke-mode.png "the panel came to rest" "$PANEL" || exit 1
click 320 $SWATCH_Y
drag_through 141 544 149 544 155 544
panel_step outlined.png stroke-mode.png "the sticker got an outline" || exit 1
click $SHADOW_MODE
wait_for_pixel shadow-mode.png 346 592 19 190 236 40 "Shadow mode chosen" || exit 1
wait_for_still shadow-mode.png "the panel came to rest" "$PANEL" || exit 1
click 280 $SWATCH_Y
drag_through 124 666 150 666 175 666
drag_through 329 666 360 666 380 666
panel_step styled.png shadow-mode.png "the sticker got a shadow" || exit 1
drag_through 240 540 240 580 240 640 240 700
bar_shown panel-closed.png "the swipe closed the panel" || exit 1
confirm before-save.png || exit 1
wait_for_still before-save.png "the editor came to rest" || exit 1
read -r N _ < <(differing "$OUT/typed.png" "$OUT/before-save.png" 60 70 354 420)
[ "$N" -gt 20 ] || { echo "FAIL: the sticker's style did not change its look"; exit 1; }
echo "ok: \"Hello\" typed and styled ($N pixels changed by the style)"

# ---- save, reopen, compare ----
save_through_back_button || exit 1
card_gone() { is_gallery "$1" && ! saved_card "$1"; }
wait_for_screen card-gone.png "the card went by itself" card_gone || exit 1
open_from_first_screen || exit 1
# Out to the smallest zoom again: held until the canvas shrank and stopped shrinking.
xdotool mousemove --window "$WIN" 294 44 mousedown 1
wait_for_screen reopened.png "zooming out shrank the canvas" differs "$OUT/editor.png" 414x530+0+70 1000 &&
  wait_for_still reopened.png "the smallest zoom" || { xdotool mouseup 1; exit 1; }
xdotool mouseup 1
wait_for_still reopened.png "the editor came to rest" || exit 1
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
