#!/usr/bin/env bash
# The gallery and the settings screen at the keyboard and the wheel, in a real window under
# Xvfb: two saved projects; a wheel notch down turns the carousel to the newest project, another
# to the next; Left and Right turn it back and on; notches up bring the tile back; a notch over
# the tile's start button turns the page too; on the settings screen, opened by its gear, Escape
# and then Return close the Credits alert (its one button) and leave the screen; Escape goes back
# to the gallery.
# Usage: desktop_keys_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
DRAWINGS="$HOME_DIR/Documents/drawings"
# Two projects of their own colours, the purple one the newest.
project_of() {
  local id
  id=$("$MAKE_PROJECT" "$HOME_DIR" tint "$1" | awk '$1 == "project" { print $2 }')
  touch -d "@$(($(date +%s) - 600 + $2 * 60))" "$DRAWINGS/$id/layers.txt"
}
project_of 33AA55 1
project_of 9944CC 2
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# Where a page's picture shows its project's colour; the tile's Templates button.
page() { probe "$1" "gallery() and near(310, 560, $2, $3, $4, 14)"; }
purple() { page "$1" 153 68 204; }
green() { page "$1" 51 170 85; }
tile() { probe "$1" "gallery() and near($GALLERY_TEMPLATES_X, $GALLERY_TEMPLATES_Y, 12, 114, 190, 14)"; }
# notch BUTTON: one notch of the wheel (4 up, 5 down) over the middle of the carousel.
notch() { xdotool mousemove --window "$WIN" 207 300 click "$1"; }
# notch_at X Y BUTTON: the same over another point.
notch_at() { xdotool mousemove --window "$WIN" "$1" "$2" click "$3"; }
at_rest() { wait_for_still "$1" "the carousel came to rest" "$GALLERY_ROW_BAND"; }

until_shown first.png "the gallery's tile" tile
notch 5
until_shown wheel-1.png "a notch down: the newest project, purple" purple
at_rest wheel-1.png
notch 5
until_shown wheel-2.png "another notch down: the green project" green
at_rest wheel-2.png
key Left
until_shown left.png "Left: back to the purple project" purple
at_rest left.png
key Right
until_shown right.png "Right: on to the green project" green
at_rest right.png
notch 4
until_shown up-1.png "a notch up: the purple project" purple
at_rest up-1.png
notch 4
until_shown up-2.png "another notch up: the tile" tile
# Over the tile's (invisible) start button the wheel turns the page as anywhere on the row.
at_rest up-2.png
notch_at "$GALLERY_START_X" "$GALLERY_START_Y" 5
until_shown start-1.png "a notch down over the start button: the purple project" purple
at_rest start-1.png
notch 4
until_shown start-back.png "a notch up: the tile again" tile

# ---- the settings screen: its gear, Credits closed by Escape and by Return, then Escape ----
at_rest start-back.png
settings() { probe "$1" 'not gallery() and near(20, 40, 33, 33, 33, 8)'; }
click 380 45
until_shown settings.png "the settings screen" settings
# Its rows at rest (the band over them moves on its own).
until_still settings.png 414x400+0+280 "the settings screen slid in"
# The Credits row; its alert's light card over the middle of the screen.
CREDITS=566
credits() { probe "$1" 'near(207, 300, 242, 242, 242, 16)'; }
credits_gone() { settings "$1" && same_as "$1" "$OUT/settings.png" 414x400+0+280 49; }
for k in Escape Return; do
  click 200 $CREDITS
  until_shown "credits-$k.png" "the Credits alert" credits
  until_still "credits-$k.png" 414x400+0+280 "the alert came to rest"
  key "$k"
  until_shown "credits-$k-closed.png" "$k pressed the alert's one button: the settings screen again" credits_gone
done
key Escape
until_shown back.png "Escape: back on the gallery's tile" tile
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "desktop keys test: ok"
