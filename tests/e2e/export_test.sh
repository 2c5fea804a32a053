#!/usr/bin/env bash
# Export in the real window under Xvfb, by clicks only: a saved project is opened from the
# first screen, the export menu opened from the bar's save button (the first time the photo
# library asks for permission: allowed), the quality switched to HD and back to Full HD, the
# design saved to the photo library (a 1080x1920 picture appears in <home>/Pictures and
# "Image saved to Photo Library" shows), and Instagram pressed: there is no Instagram here,
# so the "not installed" overlay shows and nothing is written; then HD to the photo library, a
# 1080x1920 JPEG at quality 100 beside the first picture.
# Usage: export_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
PICTURES="$HOME_DIR/Pictures"
# The pictures of the library (a picture is written under a hidden name and renamed when whole).
pictures() { find "$PICTURES" -maxdepth 1 -type f ! -name '.*' 2>/dev/null; }
count_pictures() { pictures | wc -l; }

start_display "$OUT"
"$MAKE_PROJECT" "$HOME_DIR" >"$OUT/project.txt"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery.png "the first screen" || exit 1

# The project's tile on the first screen opens the editor.
open_from_first_screen || exit 1

# The bar's save button opens the export menu; once it has slid in, the photo library asks:
# its permission dialog, a light card over the dimmed canvas.
click 376 698
wait_for_screen menu.png "the permission dialog is shown" probe 'p(207, 300)[0] > 240 and 120 < p(120, 250)[0] < 180' ||
  exit 1
[ "$(count_pictures)" = 0 ] || { echo "FAIL: something was saved before any export"; exit 1; }
click 207 446   # Allow
wait_for_screen allowed.png "the permission dialog closed" probe 'p(120, 250)[0] > 235' || exit 1

# HD, then Full HD: the chosen switch gets the blue border (its top edge is checked).
chosen() { probe "$1" "near($2, 551, 12, 114, 190, 30) and not near($3, 551, 12, 114, 190, 30)"; }
click 120 570
wait_for_screen hd.png "HD chosen, Full HD not" chosen 80 250 || exit 1
expect_pixel "$OUT/hd.png" 80 551 12 114 190 30 "HD chosen"
expect_not_pixel "$OUT/hd.png" 250 551 12 114 190 30 "Full HD not chosen"
click 292 570
wait_for_screen fullhd.png "Full HD chosen, HD not" chosen 250 80 || exit 1
expect_pixel "$OUT/fullhd.png" 250 551 12 114 190 30 "Full HD chosen"
expect_not_pixel "$OUT/fullhd.png" 80 551 12 114 190 30 "HD not chosen"

# Library: the design goes into the photo library as it is (Full HD: PNG, 1080x1920), and
# "Image saved to Photo Library" shows for a while: its card with the tick and the text over
# the white canvas, looked for from the click on.
watch_start
click 379 652
has_picture() { [ "$(count_pictures)" -ge 1 ]; }
wait_until "a picture appeared in $PICTURES" has_picture || { ls -la "$HOME_DIR"; cat "$OUT/app.log"; exit 1; }
watch_for saved.png "success overlay shown" dark_over 110 320 300 410 40 || exit 1
watch_stop
FILE=$(pictures | head -n1)
echo "saved $FILE"
expect_png "$FILE" 1080 1920
# The picture is the canvas: white, the red layer up left, the blue one lower down.
expect_pixel "$FILE" 300 420 255 0 0 8 "red layer in the picture"
expect_pixel "$FILE" 690 1290 0 0 255 8 "blue layer in the picture"
expect_pixel "$FILE" 900 200 255 255 255 8 "white canvas in the picture"
grep -q "Image Can not be saved" "$OUT/app.log" && { echo "FAIL: the save was reported as failed"; exit 1; }

# The overlay goes by itself; then Instagram, which is not installed here: its "not installed"
# overlay, looked for from the click on.
wait_for_screen before-instagram.png "the success overlay went by itself" dark_under 110 320 300 410 10 || exit 1
TMP_BEFORE=$(find "$HOME_DIR/tmp" -type f | wc -l)
watch_start
click 264 652
watch_for instagram.png "\"not installed\" overlay shown" dark_over 110 360 300 480 40 || exit 1
watch_stop
not_installed() { grep -q "Instagram image share error: Instagram app is not installed" "$OUT/app.log"; }
wait_until "the share failed as not installed" not_installed || { cat "$OUT/app.log"; exit 1; }
echo "ok: the share failed as not installed"
[ "$(count_pictures)" = 1 ] || { echo "FAIL: Instagram wrote into the photo library"; exit 1; }
[ "$(find "$HOME_DIR/tmp" -type f | wc -l)" = "$TMP_BEFORE" ] || { echo "FAIL: Instagram left files in tmp"; exit 1; }

# HD, then Library again: the design goes in a second picture, the JPEG it becomes (1080x1920,
# quality 100), and the success overlay shows again.
wait_for_screen before-hd.png "the \"not installed\" overlay went by itself" dark_under 110 360 300 480 10 || exit 1
click 120 570
wait_for_screen hd-again.png "HD chosen for the second picture" chosen 80 250 || exit 1
watch_start
click 379 652
has_jpeg() { pictures | grep -q '\.jpg$'; }
wait_until "a JPEG appeared in $PICTURES" has_jpeg || { ls -la "$PICTURES"; cat "$OUT/app.log"; exit 1; }
watch_for saved-hd.png "success overlay shown for HD" dark_over 110 320 300 410 40 || exit 1
watch_stop
JPEG=$(pictures | grep '\.jpg$' | head -n1)
echo "saved $JPEG"
[ "$(head -c 3 "$JPEG" | od -An -tx1 | tr -d ' \n')" = "ffd8ff" ] || { echo "FAIL: $JPEG is not a JPEG"; exit 1; }
JPEG_INFO=$(identify -format '%w %h %Q' "$JPEG")
[ "$JPEG_INFO" = "1080 1920 100" ] || { echo "FAIL: $JPEG is $JPEG_INFO, expected 1080 1920 at quality 100"; exit 1; }
echo "ok: $JPEG is a 1080 x 1920 JPEG at quality 100"
expect_pixel "$JPEG" 300 420 255 0 0 8 "red layer in the HD picture"
expect_pixel "$JPEG" 690 1290 0 0 255 8 "blue layer in the HD picture"
expect_pixel "$JPEG" 900 200 255 255 255 8 "white canvas in the HD picture"
[ "$(count_pictures)" = 2 ] || { echo "FAIL: expected the Full HD and the HD picture"; pictures; exit 1; }

kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "export test: ok"
