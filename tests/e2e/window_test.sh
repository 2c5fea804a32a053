#!/usr/bin/env bash
# The program in a real window under Xvfb: find the window, click the gallery's start button
# with xdotool, and check in screenshots that the editor came up. Also measures the CPU use of
# the window left alone (the gallery's background video plays).
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"

start_display "$OUT"

# --screenshot in a window writes what the window shows.
"$BIN" --home "$HOME_DIR" --screenshot "$OUT/self.png" --after 1
expect_png "$OUT/self.png" 414 736
expect_gallery "$OUT/self.png" "gallery (own screenshot)"
expect_pixel "$OUT/self.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button (own screenshot)"

start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
echo "window $WIN: ${WIDTH}x${HEIGHT}"

wait_for_gallery before.png "gallery" || exit 1
expect_pixel "$OUT/before.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button"

# Left alone: no input; only the background video moves. Ticks of CPU time over 5 seconds.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$APP/stat"; }
t0=$(cpu_ticks)
sleep 5  # the span measured
t1=$(cpu_ticks)
HZ=$(getconf CLK_TCK)
IDLE=$(awk -v d=$((t1 - t0)) -v hz="$HZ" 'BEGIN { printf "%.2f", 100 * d / hz / 5 }')
echo "idle window CPU: ${IDLE}% of one core over 5 s ($((t1 - t0)) ticks at $HZ/s)"
echo "$IDLE" >"$OUT/idle-cpu.txt"
# A loop that never sleeps shows as most of a core.
awk -v c="$IDLE" 'BEGIN { exit !(c < 50) }' || { echo "FAIL: the idle window keeps the processor busy"; exit 1; }

# Click the start button: the editor replaces the gallery (its layout is the editor's own; what
# is checked is that the gallery and its buttons are gone).
xdotool mousemove --window "$WIN" $GALLERY_START_X $GALLERY_START_Y click 1
wait_for_editor after.png || exit 1
expect_not_gallery "$OUT/after.png" "editor opened"
expect_not_pixel "$OUT/after.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button gone"

# Hidden and shown again: the application returns to the foreground, whose routine counts
# once (hiding it does not count).
counter() {
  python3 -c 'import plistlib, sys; print(plistlib.load(open(sys.argv[1], "rb")).get("rateValueCounter", 0))' \
    "$HOME_DIR/Library/Preferences/quillmark.plist"
}
c0=$(counter)
xdotool windowunmap "$WIN"
[ "$(counter)" = "$c0" ] || { echo "FAIL: hiding the window counted as a return"; exit 1; }
xdotool windowmap "$WIN"
counted() { [ "$(counter)" != "$c0" ]; }
wait_until "showing the window again ran the foreground routine" counted || exit 1
[ "$(counter)" = $((c0 + 1)) ] || { echo "FAIL: rateValueCounter $(counter) after showing the window again, expected $((c0 + 1))"; exit 1; }
echo "ok: showing the window again ran the foreground routine ($c0 -> $(counter))"

kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }

# The window's close button with a stroke not yet saved: the editor asks first and the window
# stays. Cancel keeps the editor and its stroke; asked again, Save writes the project and the
# program ends. Started again and changed, Don't Save ends it too and leaves the project as saved.
ended() { ! kill -0 "$APP" 2>/dev/null; }
# The "Canceling Changes" question, with its yellow Save button, shows (or not).
question() { probe "$1" 'p(120, 359)[0] > 225 and 180 < p(120, 359)[1] < 240 and p(120, 359)[2] < 60'; }
no_question() { ! question "$1"; }
wait_for_still shown.png "the editor came to rest" || exit 1
drag 150 300 100 120
wait_for_screen stroke.png "the stroke is on the canvas" differs "$OUT/shown.png" 120x140+140+290 100 || exit 1
wait_for_still stroke.png "the editor came to rest" || exit 1
close_window "$WIN"
wait_for_screen close-asked.png "closing asked first" question || exit 1
kill -0 "$APP" 2>/dev/null || { echo "FAIL: closing the window lost the unsaved stroke"; exit 1; }
wait_for_still close-asked.png "the question came to rest" || exit 1
expect_pixel "$OUT/close-asked.png" 120 359 255 209 16 30 "the question's Save button"
expect_pixel "$OUT/close-asked.png" 120 463 255 209 16 30 "the question's Cancel button"
click 207 463
wait_for_screen close-cancelled.png "Cancel took the question away" no_question || exit 1
wait_for_still close-cancelled.png "the editor came to rest" || exit 1
kill -0 "$APP" 2>/dev/null || { echo "FAIL: Cancel ended the program"; exit 1; }
expect_not_gallery "$OUT/close-cancelled.png" "Cancel kept the editor"
compare -metric AE "$OUT/stroke.png" "$OUT/close-cancelled.png" null: 2>"$OUT/cancel-diff.txt" || true
[ "$(cut -d' ' -f1 <"$OUT/cancel-diff.txt")" -lt 2000 ] || { echo "FAIL: after Cancel the editor differs from before the question ($(cat "$OUT/cancel-diff.txt") pixels)"; exit 1; }
echo "ok: Cancel kept the program, the editor and its stroke"
close_window "$WIN"
wait_for_screen close-asked2.png "closing asked again" question || exit 1
wait_for_still close-asked2.png "the question came to rest" || exit 1
click 207 359
wait_until "after Save the program ended" ended || { shot close-saved.png; exit 1; }
wait "$APP" 2>/dev/null || true
APP=""
PROJECT=$(ls "$HOME_DIR"/Documents/drawings/*/layers.txt 2>/dev/null | head -n1)
[ -n "$PROJECT" ] || { echo "FAIL: no saved project"; exit 1; }
PROJECT=$(dirname "$PROJECT")
[ -s "$PROJECT/flat.png" ] || { echo "FAIL: the saved project has no flat.png"; exit 1; }
echo "ok: Save wrote the project and the program ended"

# Started again: the project opens, a second stroke, then the close button and Don't Save.
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
cp -r "$PROJECT" "$OUT/saved-project"
# The gallery lists the project: swiped to its page (the tile's start button gives way).
wait_for_gallery relaunched.png "the gallery again" || exit 1
for ((n = 0; n < 5; n++)); do
  gallery_swipe "$WIN" left
  shot page.png
  read -r r g b <<<"$(pixel "$OUT/page.png" $GALLERY_START_X $GALLERY_START_Y)"
  (( b > 180 && r < 120 )) || break
done
click $GALLERY_PAGE_X $GALLERY_PAGE_Y
wait_for_editor editor.png || exit 1
expect_not_gallery "$OUT/editor.png" "the saved project opened"
drag 150 500 100 -60
wait_for_screen stroke2.png "the second stroke is on the canvas" differs "$OUT/editor.png" 120x80+140+430 100 || exit 1
close_window "$WIN"
wait_for_screen close-asked3.png "closing asked about the second stroke" question || exit 1
wait_for_still close-asked3.png "the question came to rest" || exit 1
click 207 411
wait_until "after Don't Save the program ended" ended || exit 1
wait "$APP" 2>/dev/null || true
APP=""
diff -r "$OUT/saved-project" "$PROJECT" >/dev/null || { echo "FAIL: Don't Save changed the project"; exit 1; }
echo "ok: Don't Save ended the program and left the project as saved"

# With nothing to lose the program ends at the first request.
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery started.png "the gallery" || exit 1
close_window "$WIN"
wait_until "the window closed from the gallery and the program ended" ended || exit 1
wait "$APP" 2>/dev/null || true
APP=""
echo "ok: closed from the gallery, the program ended"
echo "window test: ok"
