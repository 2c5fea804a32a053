#!/usr/bin/env bash
# The caret of a text sticker in a real window under Xvfb, by clicks and keys: "Hello" typed into
# a new sticker; the caret (the tint's blue) blinks at the end of the text, goes two letters back
# with Left, one on with the keyboard bar's ">", to the start with a click before the "H"; Ctrl+S
# while typing saves the project as the save button does (the gallery's "Project saved" card),
# and the saved flat.png shows the text without a caret.
# Usage: caret_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# caret FILE: the caret's blue pixels around the sticker, as "count centre-x".
caret() {
  convert "$1" -crop 160x90+127+140 -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
xs = [i // 3 % 160 + 127 for i in range(0, len(d), 3) if d[i] < 110 and 70 < d[i + 1] < 190 and d[i + 2] > 200]
print(len(xs), round(sum(xs) / len(xs)) if xs else -1)'
}
# caret_in X0 X1 FILE: the caret shows, its centre between X0 and X1; caret_off FILE: it does not.
caret_in() { local n x; read -r n x <<<"$(caret "$3")"; ((n >= 20 && x >= $1 && x <= $2)); }
caret_off() { local n x; read -r n x <<<"$(caret "$1")"; ((n == 0)); }
caret_x() { caret "$OUT/$1" | awk '{ print $2 }'; }
panel_in_place() { probe "$1" 'near(20, 521, 85, 85, 85, 6) and near(20, 524, 17, 17, 17, 6) and near(207, 672, 255, 255, 255, 40)'; }

wait_for_gallery first.png "the gallery" || exit 1
click $GALLERY_START_X $GALLERY_START_Y
wait_for_editor editor.png || exit 1
echo "cpu: the editor left alone, no caret, used $(cpu_percent "$APP" 3) % of a core over 3 s"
click 267 698
until_shown panel.png "the text panel with its add button" panel_in_place
click 207 672
until_shown added.png "a new sticker, typing in it" caret_in 0 999
xdotool type --delay 60 "Hello"
until_shown typed.png "the caret after the typed text" caret_in 215 240
END=$(caret_x typed.png)

# ---- it blinks: off, then on again at the same place ----
until_shown off.png "the caret blinked off" caret_off
until_shown on.png "the caret on again at the end" caret_in $((END - 1)) $((END + 1))
# What the blinking costs (a measurement, not a check): the editor left alone with the caret.
echo "cpu: the editor with the caret blinking used $(cpu_percent "$APP" 3) % of a core over 3 s"

# ---- Left twice, the bar's ">", a click before the "H" ----
key Left
key Left
until_shown left.png "Left twice: the caret two letters back" caret_in $((END - 20)) $((END - 8))
LEFT=$(caret_x left.png)
click 84 714
until_shown right.png "the keyboard bar's \">\": one letter on" caret_in $((LEFT + 3)) $((END - 3))
RIGHT=$(caret_x right.png)
click $((LEFT - 20)) 174
until_shown start.png "a click before the \"H\": the caret at the start" caret_in 0 $((LEFT - 15))
echo "caret: end $END, two back $LEFT, one on $RIGHT, start $(caret_x start.png)"

# ---- Ctrl+S while typing: saved, and the picture has no caret ----
watch_start
key ctrl+s
watch_for saved.png "Ctrl+S saved: \"Project saved\" on the first screen" saved_card || exit 1
watch_stop
FLAT=$(find "$HOME_DIR/Documents/drawings" -name flat.png | head -n1)
[ -n "$FLAT" ] || { echo "FAIL: no flat.png was saved"; exit 1; }
read -r BLUE DARK < <(convert "$FLAT" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
px = [d[i:i + 3] for i in range(0, len(d), 3)]
print(sum(1 for p in px if p[0] < 110 and 70 < p[1] < 190 and p[2] > 200), sum(1 for p in px if max(p) < 110))')
((DARK > 200)) || { echo "FAIL: the text is not in $FLAT ($DARK dark pixels)"; exit 1; }
((BLUE == 0)) || { echo "FAIL: the caret is in $FLAT ($BLUE blue pixels)"; exit 1; }
echo "ok: $FLAT shows the text ($DARK dark pixels) and no caret"
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "caret test: ok"
