#!/usr/bin/env bash
# The mouse wheel in a real window under Xvfb, by xdotool: it scrolls the templates grid and
# the row of template groups, the layers strip and the font strip under the pointer; Ctrl +
# wheel over a photo selected by a tap, and over one selected in the layers strip, scales it
# one notch at a time while the canvas keeps its zoom.
# Usage: wheel_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
mkdir -p "$HOME_DIR/Pictures"
convert -size 1000x700 gradient:orange-purple "$HOME_DIR/Pictures/sunset.png"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

colour_at() {
  local r g b
  read -r r g b <<<"$(pixel "$7" "$1" "$2")"
  (( r - $3 <= $6 && $3 - r <= $6 && g - $4 <= $6 && $4 - g <= $6 && b - $5 <= $6 && $5 - b <= $6 ))
}
not_colour_at() { ! colour_at "$@"; }
in_gallery() { is_gallery "$1"; }
# The layers strip has slid up into place: its band from y 517 to 616 over the workspace.
strip_gone() { colour_at 3 560 85 85 85 8 "$1" && colour_at 3 700 255 255 255 8 "$1"; }
strip_in_place() { colour_at 3 517 33 33 33 8 "$1" && colour_at 3 616 33 33 33 8 "$1" && colour_at 3 618 85 85 85 8 "$1"; }
not_in_gallery() { ! is_gallery "$1"; }
# crop FILE GEOMETRY OUTFILE
crop() { convert "$1" -crop "$2" +repage "$3"; }
# differs_from REFERENCE GEOMETRY MIN FILE: the box of FILE differs from REFERENCE (a crop of
# that box) in at least MIN pixels.
differs_from() {
  local n
  crop "$4" "$2" "$OUT/now-crop.png"
  n=$(compare -metric AE -fuzz 8% "$1" "$OUT/now-crop.png" null: 2>&1 || true)
  (( ${n%% *} >= $3 ))
}
# wheel X Y BUTTON [N] [MODIFIER]: N notches of the wheel (button 4 up, 5 down) at (X, Y).
wheel() {
  local x=$1 y=$2 button=$3 n=${4:-1} mod=${5:-} i
  xdotool mousemove --window "$WIN" "$x" "$y"
  [ -n "$mod" ] && xdotool keydown "$mod"
  for ((i = 0; i < n; i++)); do xdotool click "$button"; sleep 0.05; done
  [ -n "$mod" ] && xdotool keyup "$mod"
  return 0
}
# photo_rows FILE: the photo's top (first orange row) and bottom (last purple row) at x 207.
photo_rows() {
  convert "$1" -crop 1x736+207+0 -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
rows = [(d[3 * y], d[3 * y + 1], d[3 * y + 2]) for y in range(len(d) // 3)]
top = [y for y, (r, g, b) in enumerate(rows) if r > 200 and 120 < g < 200 and b < 60]
bottom = [y for y, (r, g, b) in enumerate(rows) if 90 < r < 160 and g < 40 and b > 90]
print(min(top) if top else -1, max(bottom) if bottom else -1)'
}
photo_height() { local t b; read -r t b <<<"$(photo_rows "$1")"; echo $((b - t)); }
# height_ratio_near REFERENCE_HEIGHT LOW HIGH FILE: the photo's height over REFERENCE lies in
# [LOW, HIGH].
height_ratio_near() {
  local h
  h=$(photo_height "$4")
  awk -v h="$h" -v r="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(r > 0 && h / r >= lo && h / r <= hi) }'
}
# The canvas page's left edge (white at x 43, the grey workspace at x 40): the canvas keeps
# its zoom.
canvas_unzoomed() { colour_at 43 600 250 250 250 8 "$1" && colour_at 39 600 85 85 85 8 "$1"; }

# ---- the gallery's templates: the grid and the row of groups scroll under the wheel ----
until_shown first.png "the gallery" in_gallery
click $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y
until_shown templates.png "the templates panel" not_in_gallery
until_still templates.png 414x736+0+0 "the panel in place"
crop "$OUT/templates.png" 414x500+0+100 "$OUT/grid-before.png"
wheel 207 350 5 3
until_shown grid-scrolled.png "the wheel scrolled the templates grid" differs_from "$OUT/grid-before.png" 414x500+0+100 3000
crop "$OUT/grid-scrolled.png" 414x90+0+640 "$OUT/groups-before.png"
wheel 207 680 5 2
until_shown groups-scrolled.png "the wheel scrolled the row of groups" differs_from "$OUT/groups-before.png" 414x90+0+640 500
xdotool key --window "$WIN" Escape
until_shown gallery.png "Escape closed the templates panel" in_gallery

# ---- a new project: six strokes, six layers; then a photo ----
click $GALLERY_START_X $GALLERY_START_Y
until_shown editor.png "a new project" colour_at 100 725 255 255 255 8
for i in 0 1 2 3 4 5; do drag $((80 + 40 * i)) 520 20 60; done
shot strokes.png
click 77 641
until_shown choice.png "the import choice" colour_at 90 300 250 250 250 12
click 207 359
until_shown picker.png "the photo picker" not_colour_at 50 115 255 255 255 30
click 50 115
until_shown photo.png "the photo on the canvas" colour_at 207 170 255 165 0 60
canvas_unzoomed "$OUT/photo.png" || { echo "FAIL: the canvas edge is not where expected"; exit 1; }
H0=$(photo_height "$OUT/photo.png")
echo "photo: $H0 points high"

# ---- Ctrl + wheel over the photo selected by its import (as by a tap): one notch smaller ----
wheel 207 320 5 1 ctrl
until_shown smaller.png "one notch of Ctrl + wheel down made the photo smaller" height_ratio_near "$H0" 0.88 0.94
canvas_unzoomed "$OUT/smaller.png" || { echo "FAIL: Ctrl + wheel over the selected photo zoomed the canvas"; exit 1; }
echo "ok: the canvas kept its zoom"
H1=$(photo_height "$OUT/smaller.png")
click 271 70  # OK: the selection ends
until_shown unselected.png "the selection ended" not_colour_at 160 60 65 65 65 10

# ---- the layers strip: the wheel scrolls it; the photo selected there scales alike ----
click 382 44
until_shown strip.png "the layers strip in place" strip_in_place
crop "$OUT/strip.png" 414x95+0+520 "$OUT/strip-before.png"
wheel 207 566 5 3
until_shown strip-scrolled.png "the wheel scrolled the layers strip" differs_from "$OUT/strip-before.png" 414x95+0+520 1500
wheel 207 566 4 12
until_still strip-back.png 414x95+0+520 "the wheel scrolled it back and it came to rest"
crop "$OUT/strip-back.png" 414x95+0+520 "$OUT/strip-band.png"
read -r PX PY _ < <(find_colour "$OUT/strip-band.png" 255 140 0 60) || true
[ -n "${PX:-}" ] || { echo "FAIL: no thumbnail of the photo in the strip"; exit 1; }
PY=$((PY + 520))
click "$PX" "$PY"
until_shown strip-selected.png "the photo selected in the strip" colour_at 160 60 65 65 65 10
xdotool key --window "$WIN" Escape
until_shown strip-closed.png "Escape closed the strip" strip_gone
wheel 207 320 4 1 ctrl
until_shown larger.png "one notch of Ctrl + wheel up made the strip-selected photo larger" height_ratio_near "$H1" 1.06 1.14
canvas_unzoomed "$OUT/larger.png" || { echo "FAIL: Ctrl + wheel over the selected photo zoomed the canvas"; exit 1; }
echo "ok: the canvas kept its zoom"
click 271 70
until_shown unselected2.png "the selection ended" not_colour_at 160 60 65 65 65 10

# ---- the font strip turns a font a notch ----
click 267 698
panel_in_place() { colour_at 20 521 85 85 85 6 "$1" && colour_at 20 524 17 17 17 6 "$1" && colour_at 207 672 255 255 255 40 "$1"; }
until_shown panel.png "the text panel" panel_in_place
click 207 672
# The new sticker shows its selection border in the canvas's upper part, and takes the keys.
border_shown() { [ "$(dark_pixels "$1" 150 150 264 200)" -gt 10 ]; }
until_shown added.png "a new sticker" border_shown
xdotool type --delay 60 "Hi"
xdotool key --window "$WIN" Escape
until_shown controls.png "the style controls" not_colour_at 207 664 33 33 33 10
until_still controls.png 414x90+0+640 "the controls in place"
crop "$OUT/controls.png" 300x26+57+651 "$OUT/font-before.png"
wheel 207 664 5 1
until_shown font-turned.png "one notch turned the font strip" differs_from "$OUT/font-before.png" 300x26+57+651 300
xdotool key --window "$WIN" Escape
until_shown closed.png "Escape closed the text panel" colour_at 100 725 255 255 255 8
until_still closed.png 414x736+0+0 "the editor at rest"
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "wheel test: ok"
