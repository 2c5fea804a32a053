#!/usr/bin/env bash
# A collage by clicks in the real window under Xvfb: "Collage" on the first screen, three photos
# of the Pictures folder picked, Done. Every photo is seen whole on the new canvas, each in its
# own place: the mark in the middle of each (an orange square, a yellow disc, a magenta disc) shows,
# which it would not under a photo stacked on the same centre.
# Usage: collage_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
mkdir -p "$HOME_DIR/Pictures"
convert -size 600x600 xc:'#2a9d8f' -fill '#ff8000' -draw "rectangle 200,200 400,400" "$HOME_DIR/Pictures/square.png"
convert -size 500x800 xc:'#e63946' -fill yellow -draw "circle 250,400 250,300" "$HOME_DIR/Pictures/tall.png"
convert -size 800x500 xc:'#1d3557' -fill magenta -draw "circle 400,250 400,150" "$HOME_DIR/Pictures/wide.png"
export HOME="$HOME_DIR"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# The picker: its white page under the row of photos.
picker_shown() {
  [ "$(pixel "$1" 300 400)" = "255 255 255" ] && [ "$(pixel "$1" 100 600)" = "255 255 255" ] && ! is_gallery "$1"
}
# has_colour FILE R G B MIN: at least MIN pixels of that colour (within 30) in the canvas area.
has_colour() {
  local n
  convert "$1" -crop 414x600+0+60 +repage "$OUT/canvas-part.png"
  read -r _ _ n < <(find_colour "$OUT/canvas-part.png" "$2" "$3" "$4" 30)
  [ "${n:-0}" -ge "$5" ]
}
# The editor alone: the grey workspace beside the canvas, from the top down (the picker gone).
editor_shown() {
  local r g b y
  for y in 100 300 500; do
    read -r r g b <<<"$(pixel "$1" 8 "$y")"
    near "$r" 90 25 && near "$g" "$r" 2 && near "$b" "$r" 2 || return 1
  done
}
three_marks() {
  editor_shown "$1" && has_colour "$1" 255 128 0 400 && has_colour "$1" 255 255 0 400 && has_colour "$1" 255 0 255 400 &&
    has_colour "$1" 42 157 143 400 && has_colour "$1" 230 57 70 400 && has_colour "$1" 29 53 87 400
}

until_shown tile.png "the first screen" is_gallery
click 321 589
until_shown picker.png "the photo picker after Collage" picker_shown
# Newest first: the grid holds the three photos in a row.
click 51 115
click 155 115
click 259 115
click 376 43
until_shown collage.png "each photo's mark is on the canvas" three_marks
# Apart: the marks' centres lie in different places.
far() { (( ($1 - $3) * ($1 - $3) + ($2 - $4) * ($2 - $4) > 80 * 80 )); }
read -r OX OY _ < <(find_colour "$OUT/collage.png" 255 128 0 30)
read -r YX YY _ < <(find_colour "$OUT/collage.png" 255 255 0 30)
read -r MX MY _ < <(find_colour "$OUT/collage.png" 255 0 255 30)
echo "marks at ($OX,$OY) ($YX,$YY) ($MX,$MY)"
far "$OX" "$OY" "$YX" "$YY" && far "$OX" "$OY" "$MX" "$MY" && far "$YX" "$YY" "$MX" "$MY" ||
  { echo "FAIL: two photos share one place"; exit 1; }
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "collage test: ok"
