#!/usr/bin/env bash
# The settings screen in a real window under Xvfb, driven with xdotool: from the first screen
# its settings button opens settings (the header animation plays), every row is pressed, and
# the back button returns. The desktop's helpers are stand-ins on PATH: xdg-open records the
# address and answers as it does without a browser (exit 3), xdg-mime records the question and
# names no handler (so no mail can be sent), xdg-email records a hand-off should one happen.
# Usage: settings_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
mkdir -p "$OUT/bin"

cat >"$OUT/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/xdg-open.log"
exit 3
EOF
cat >"$OUT/bin/xdg-mime" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/xdg-mime.log"
exit 0
EOF
cat >"$OUT/bin/xdg-email" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/xdg-email.log"
exit 0
EOF
chmod +x "$OUT/bin/"*

start_display "$OUT"
PATH="$OUT/bin:$PATH" start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

alive() { kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }; }
# Pixels that differ between two screenshots inside a rectangle WxH+X+Y.
changed() { changed_pixels "$OUT/$1" "$OUT/$2" "$3"; }
# Everything but the animated header: the table, the rows and any alert over them.
BELOW_HEADER=414x500+0+236
# at_rest NAME WHAT: screenshots NAME until what is below the header has come to rest.
at_rest() { wait_for_still "$1" "$2" "$BELOW_HEADER"; }
# asked N: the desktop was asked about a mail program N times (the stand-in's log).
asked() { [ "$(cat "$OUT/xdg-mime.log" 2>/dev/null | wc -l)" -ge "$1" ]; }

# The first screen, with its settings button in the top corner.
wait_for_gallery gallery.png "first screen" || exit 1
expect_pixel "$OUT/gallery.png" 380 45 255 255 255 30 "settings button"
click 380 54

# Settings: the dark bar with the back button, the band, the rows; the animation moves.
wait_for_pixel settings.png 300 10 33 33 33 6 "navigation bar" || exit 1
at_rest settings.png "the settings screen came to rest" || exit 1
alive
expect_pixel "$OUT/settings.png" 10 90 33 33 33 6 "header band"
expect_pixel "$OUT/settings.png" 300 380 0 0 0 4 "table background between sections"
# The loop lasts 3 s and holds still part of the time: frames over one loop differ somewhere.
header_moved() { differs "$1" "$OUT/settings.png" 300x190+57+64 50; }
wait_for_screen settings-later.png "the header animation plays" header_moved || exit 1

# Rows, by their centre in the window.
RATE=288 FEEDBACK=332 MORE=419 PROBLEM=463 CREDITS=566 VERSION=610

# Rate App: the desktop's review prompt takes the request and shows nothing.
click 200 $RATE
wait_until "a review was requested" grep -q "Review requested" "$OUT/app.log" || { cat "$OUT/app.log"; exit 1; }
at_rest rate.png "the screen came to rest after Rate App" || exit 1
alive
[ "$(changed settings.png rate.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: something showed after Rate App"; exit 1; }
echo "ok: Rate App asked for a review, nothing shows"

# Send Feedback and Report a Problem: the desktop is asked for a mail program, has none:
# nothing shows, nothing is handed on.
click 200 $FEEDBACK
wait_until "Send Feedback asked the desktop for a mail program" asked 1 || exit 1
click 200 $PROBLEM
wait_until "Report a Problem asked the desktop for a mail program" asked 2 || exit 1
at_rest feedback.png "the screen came to rest after the mail rows" || exit 1
alive
[ "$(changed settings.png feedback.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: something showed after the mail rows"; exit 1; }
[ ! -e "$OUT/xdg-email.log" ] || { echo "FAIL: a mail was handed on without a mail program"; exit 1; }
echo "ok: without a mail program the feedback rows show nothing"

# More Apps: the store page goes to the desktop's opener, which finds no browser here.
click 200 $MORE
wait_for_file "$OUT/xdg-open.log" "More Apps started the desktop's opener" || exit 1
at_rest more-apps.png "the screen came to rest after More Apps" || exit 1
alive
[ "$(cat "$OUT/xdg-open.log" 2>/dev/null)" = "https://quillmark.app/apps" ] ||
  { echo "FAIL: xdg-open got '$(cat "$OUT/xdg-open.log" 2>/dev/null)'"; exit 1; }
[ "$(changed settings.png more-apps.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: something showed after More Apps"; exit 1; }
echo "ok: More Apps handed the store page to xdg-open (no browser: nothing opens, nothing shows)"

# Credits: an alert over the screen, closed with its one button.
click 200 $CREDITS
wait_for_pixel credits.png 207 300 242 242 242 16 "credits alert" || exit 1
at_rest credits.png "the alert came to rest" || exit 1
alive
click 207 476
alert_gone() { same_as "$1" "$OUT/settings.png" "$BELOW_HEADER" 49; }
wait_for_screen credits-closed.png "Close removed the credits alert" alert_gone || exit 1
echo "ok: Credits shows its alert and Close removes it"

# The version row does nothing and keeps its look, while held and after.
xdotool mousemove --window "$WIN" 200 $VERSION mousedown 1
sleep 0.4  # held
shot version-pressed.png
xdotool mouseup 1
at_rest version.png "the screen came to rest after the version row" || exit 1
for f in version-pressed.png version.png; do
  [ "$(changed settings.png $f $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: the version row reacted ($f)"; exit 1; }
done
echo "ok: the version row is not selectable"

# Back: the first screen again, without the bar.
click 35 42
# The gallery's gear shows again: no navigation bar over it.
wait_for_gallery back.png "first screen after back, without a navigation bar" || exit 1
alive
echo "settings test: ok"
