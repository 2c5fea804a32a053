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
# stays; Save keeps the stroke in a project; closed again from the gallery, the program ends.
wait_for_still shown.png "the editor came to rest" || exit 1
drag 150 300 100 120
wait_for_screen stroke.png "the stroke is on the canvas" differs "$OUT/shown.png" 120x140+140+290 100 || exit 1
close_window "$WIN"
wait_for_pixel close-asked.png 120 359 255 209 16 30 "the question's Save button" || exit 1
kill -0 "$APP" 2>/dev/null || { echo "FAIL: closing the window lost the unsaved stroke"; exit 1; }
click 207 359
wait_for_gallery close-saved.png "saved, back in the gallery" || exit 1
ls "$HOME_DIR"/Documents/drawings/*/layers.txt >/dev/null || { echo "FAIL: no saved project"; exit 1; }
echo "ok: closing the window asked first, and Save kept the stroke in a project"
close_window "$WIN"
ended() { ! kill -0 "$APP" 2>/dev/null; }
wait_until "the window closed from the gallery and the program ended" ended || exit 1
wait "$APP" 2>/dev/null || true
APP=""
echo "ok: closed from the gallery, the program ended"
echo "window test: ok"
