#!/usr/bin/env bash
# Export in the real window under Xvfb, by clicks only: a saved project is opened from the
# first screen, the export menu opened from the bar's save button (the first time the photo
# library asks for permission: allowed), the quality switched to HD and back to Full HD, the
# design saved to the photo library (a 1080x1920 picture appears in <home>/Pictures and
# "Image saved to Photo Library" shows), and Instagram pressed: there is no Instagram here,
# so the "not installed" overlay shows and nothing is written.
# Usage: export_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
PICTURES="$HOME_DIR/Pictures"
count_pictures() { find "$PICTURES" -maxdepth 1 -type f 2>/dev/null | wc -l; }

start_display "$OUT" 307
"$MAKE_PROJECT" "$HOME_DIR" >"$OUT/project.txt"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
sleep 1

# The project's tile on the first screen opens the editor.
open_from_first_screen

# The bar's save button opens the export menu; once it has slid in, the photo library asks.
click 376 698
ASKED=""
for ((i = 0; i < 30; i++)); do
  sleep 0.2
  shot menu.png
  # The permission dialog: a light card over the dimmed canvas.
  read -r cr cg cb <<<"$(pixel "$OUT/menu.png" 207 300)"
  read -r dr dg db <<<"$(pixel "$OUT/menu.png" 120 250)"
  if (( cr > 240 && dr < 180 && dr > 120 )); then ASKED=1; break; fi
done
[ -n "$ASKED" ] || { echo "FAIL: the photo library did not ask for permission"; exit 1; }
echo "ok: the permission dialog is shown"
[ "$(count_pictures)" = 0 ] || { echo "FAIL: something was saved before any export"; exit 1; }
click 207 446   # Allow
sleep 0.8

# HD, then Full HD: the chosen switch gets the blue border (its top edge is checked).
click 120 570
sleep 0.4
shot hd.png
expect_pixel "$OUT/hd.png" 80 551 12 114 190 30 "HD chosen"
expect_not_pixel "$OUT/hd.png" 250 551 12 114 190 30 "Full HD not chosen"
click 292 570
sleep 0.4
shot fullhd.png
expect_pixel "$OUT/fullhd.png" 250 551 12 114 190 30 "Full HD chosen"
expect_not_pixel "$OUT/fullhd.png" 80 551 12 114 190 30 "HD not chosen"

# Library: the design goes into the photo library as it is (Full HD: PNG, 1080x1920).
click 379 652
SAVED=""
for ((i = 0; i < 40; i++)); do
  sleep 0.1
  [ "$(count_pictures)" -ge 1 ] && { SAVED=1; break; }
done
[ -n "$SAVED" ] || { echo "FAIL: nothing appeared in $PICTURES"; ls -la "$HOME_DIR"; cat "$OUT/app.log"; exit 1; }
sleep 0.3
shot saved.png
FILE=$(find "$PICTURES" -maxdepth 1 -type f | head -n1)
echo "saved $FILE"
expect_png "$FILE" 1080 1920
# The picture is the canvas: white, the red layer up left, the blue one lower down.
expect_pixel "$FILE" 300 420 255 0 0 8 "red layer in the picture"
expect_pixel "$FILE" 690 1290 0 0 255 8 "blue layer in the picture"
expect_pixel "$FILE" 900 200 255 255 255 8 "white canvas in the picture"
# "Image saved to Photo Library": its card with the tick and the text over the white canvas.
DARK=$(dark_pixels "$OUT/saved.png" 110 320 300 410)
(( DARK > 40 )) || { echo "FAIL: no success overlay in the middle of the canvas ($DARK dark pixels)"; exit 1; }
grep -q "Image Can not be saved" "$OUT/app.log" && { echo "FAIL: the save was reported as failed"; exit 1; }
echo "ok: success overlay shown"

# The overlay goes by itself; then Instagram, which is not installed here.
sleep 3
shot before-instagram.png
DARK=$(dark_pixels "$OUT/before-instagram.png" 110 320 300 410)
(( DARK < 10 )) || { echo "FAIL: the success overlay stayed ($DARK dark pixels)"; exit 1; }
TMP_BEFORE=$(find "$HOME_DIR/tmp" -type f | wc -l)
click 264 652
sleep 0.8
shot instagram.png
DARK=$(dark_pixels "$OUT/instagram.png" 110 360 300 480)
(( DARK > 40 )) || { echo "FAIL: no \"not installed\" overlay ($DARK dark pixels)"; exit 1; }
grep -q "Instagram image share error: Instagram app is not installed" "$OUT/app.log" ||
  { echo "FAIL: the share did not fail as not installed"; cat "$OUT/app.log"; exit 1; }
echo "ok: \"not installed\" overlay shown"
[ "$(count_pictures)" = 1 ] || { echo "FAIL: Instagram wrote into the photo library"; exit 1; }
[ "$(find "$HOME_DIR/tmp" -type f | wc -l)" = "$TMP_BEFORE" ] || { echo "FAIL: Instagram left files in tmp"; exit 1; }

kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "export test: ok"
