#!/usr/bin/env bash
# The settings screen in a real window under Xvfb, driven with xdotool: from the first screen
# its settings button opens settings (the header animation plays), every row is pressed, and
# the back button returns. The desktop's helpers are stand-ins on PATH: xdg-open records the
# address and answers as it does without a browser (exit 3), xdg-mime names no handler (so no
# mail can be sent), xdg-email records a hand-off should one happen.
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
cat >"$OUT/bin/xdg-mime" <<'EOF'
#!/bin/sh
exit 0
EOF
cat >"$OUT/bin/xdg-email" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/xdg-email.log"
exit 0
EOF
chmod +x "$OUT/bin/"*

start_display "$OUT" 97
PATH="$OUT/bin:$PATH" start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
sleep 1

alive() { kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }; }
# Pixels that differ between two screenshots inside a rectangle WxH+X+Y.
changed() {
  convert "$OUT/$1" -crop "$3" +repage "$OUT/crop-a.png"
  convert "$OUT/$2" -crop "$3" +repage "$OUT/crop-b.png"
  { compare -metric AE -fuzz 3% "$OUT/crop-a.png" "$OUT/crop-b.png" null: 2>&1 || true; } | awk '{ printf "%d", $1 }'
}
# Everything but the animated header: the table, the rows and any alert over them.
BELOW_HEADER=414x500+0+236

# The first screen, with its settings button in the top corner.
shot gallery.png
expect_gallery "$OUT/gallery.png" "first screen"
expect_pixel "$OUT/gallery.png" 380 45 255 255 255 30 "settings button"
click 380 54
sleep 1.5
alive

# Settings: the dark bar with the back button, the band, the rows; the animation moves.
shot settings.png
expect_pixel "$OUT/settings.png" 10 90 33 33 33 6 "header band"
expect_pixel "$OUT/settings.png" 300 10 33 33 33 6 "navigation bar"
expect_pixel "$OUT/settings.png" 300 380 0 0 0 4 "table background between sections"
# The loop lasts 3 s and holds still part of the time: frames over one loop differ somewhere.
moved=0
for ((i = 0; i < 11 && moved <= 50; i++)); do
  sleep 0.3
  shot settings-later.png
  moved=$(changed settings.png settings-later.png 300x190+57+64)
done
[ "$moved" -gt 50 ] || { echo "FAIL: the header animation does not move"; exit 1; }
echo "ok: the header animation plays ($moved pixels changed)"

# Rows, by their centre in the window.
RATE=288 FEEDBACK=332 MORE=419 PROBLEM=463 CREDITS=566 VERSION=610

# Rate App: the desktop's review prompt takes the request and shows nothing.
click 200 $RATE
sleep 0.8
alive
grep -q "Review requested" "$OUT/app.log" || { echo "FAIL: no review request"; cat "$OUT/app.log"; exit 1; }
shot rate.png
[ "$(changed settings.png rate.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: something showed after Rate App"; exit 1; }
echo "ok: Rate App asked for a review, nothing shows"

# Send Feedback and Report a Problem: no mail program, nothing shows, nothing is handed on.
for row in $FEEDBACK $PROBLEM; do
  click 200 $row
  sleep 0.8
  alive
done
shot feedback.png
[ "$(changed settings.png feedback.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: something showed after the mail rows"; exit 1; }
[ ! -e "$OUT/xdg-email.log" ] || { echo "FAIL: a mail was handed on without a mail program"; exit 1; }
echo "ok: without a mail program the feedback rows show nothing"

# More Apps: the store page goes to the desktop's opener, which finds no browser here.
click 200 $MORE
for ((i = 0; i < 30; i++)); do [ -s "$OUT/xdg-open.log" ] && break; sleep 0.1; done
sleep 0.5
alive
[ "$(cat "$OUT/xdg-open.log" 2>/dev/null)" = "https://quillmark.app/apps" ] ||
  { echo "FAIL: xdg-open got '$(cat "$OUT/xdg-open.log" 2>/dev/null)'"; exit 1; }
shot more-apps.png
[ "$(changed settings.png more-apps.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: something showed after More Apps"; exit 1; }
echo "ok: More Apps handed the store page to xdg-open (no browser: nothing opens, nothing shows)"

# Credits: an alert over the screen, closed with its one button.
click 200 $CREDITS
sleep 1
alive
shot credits.png
expect_pixel "$OUT/credits.png" 207 300 242 242 242 16 "credits alert"
click 207 476
sleep 1
shot credits-closed.png
[ "$(changed settings.png credits-closed.png $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: the credits alert stayed"; exit 1; }
echo "ok: Credits shows its alert and Close removes it"

# The version row does nothing and keeps its look.
xdotool mousemove --window "$WIN" 200 $VERSION mousedown 1
sleep 0.4
shot version-pressed.png
xdotool mouseup 1
sleep 0.5
shot version.png
for f in version-pressed.png version.png; do
  [ "$(changed settings.png $f $BELOW_HEADER)" -lt 50 ] || { echo "FAIL: the version row reacted ($f)"; exit 1; }
done
echo "ok: the version row is not selectable"

# Back: the first screen again, without the bar.
click 35 42
sleep 1.5
alive
shot back.png
# The gallery's gear shows again: no navigation bar over it.
expect_gallery "$OUT/back.png" "first screen after back, without a navigation bar"
echo "settings test: ok"
