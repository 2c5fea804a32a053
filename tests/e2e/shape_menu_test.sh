#!/usr/bin/env bash
# The shape menu's icons show what the tools draw, by clicks in the real window under Xvfb: in
# a new project the round button opens the menu; the filled triangle's icon points down, and so
# does the triangle drawn with it; the pentagon outline's icon has its flat side on top, as the
# pentagon drawn with it.
# Usage: shape_menu_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
export HOME="$HOME_DIR"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# flat FILE X0 Y0 X1 Y1 KIND: of the pixels of KIND (white: an icon's glyph; drawn: the blue
# drawing colour) in the box, how much wider the top eighth of their extent is than the bottom
# eighth, as a share of their width: above 0.2 the shape is flat on top (points down).
flat() {
  convert "$1" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -depth 8 rgb:- | python3 -c '
import sys
w, h, kind = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
d = sys.stdin.buffer.read()
def hit(x, y):
    r, g, b = d[3 * (y * w + x):3 * (y * w + x) + 3]
    return r > 200 and g > 200 and b > 200 if kind == "white" else (b > 200 and r < 80)
rows = {}
for y in range(h):
    xs = [x for x in range(w) if hit(x, y)]
    if xs:
        rows[y] = (min(xs), max(xs))
if not rows:
    print(0)
    sys.exit()
y0, y1 = min(rows), max(rows)
left = min(a for a, _ in rows.values()); right = max(b for _, b in rows.values())
band = max(1, (y1 - y0 + 1) // 8)
span = lambda y: rows[y][1] - rows[y][0] + 1 if y in rows else 0
top = sum(span(y0 + i) for i in range(band)) / band
bottom = sum(span(y1 - i) for i in range(band)) / band
print(round(100 * (top - bottom) / (right - left + 1)))' "$(($4 - $2))" "$(($5 - $3))" "$6"
}
editor_shown() { ! is_gallery "$1" && [ "$(pixel "$1" 100 560)" = "250 250 250" ] && ! menu_open "$1"; }
# The open menu: the dark disc of each polygon entry around the round button.
menu_open() {
  (($(dark_pixels "$1" 262 666 282 686) > 100)) && (($(dark_pixels "$1" 231 690 251 710) > 100))
}
points_down() {
  local f
  f=$(flat "$@")
  echo "  top rows wider by $f% of the width"
  ((f > 20))
}
drawn_down() { points_down "$1" 60 130 354 310 drawn; }
points_down_below() { points_down "$1" 60 310 354 500 drawn; }
# draw X Y DY: a vertical drag on the canvas, held still before it ends.
draw() {
  local i
  xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
  for ((i = 1; i <= 10; i++)); do xdotool mousemove --window "$WIN" "$1" $(($2 + $3 * i / 10)); done
  xdotool mouseup 1
}

until_shown tile.png "the first screen" is_gallery
click $GALLERY_START_X $GALLERY_START_Y
until_shown editor.png "a new project in the editor" editor_shown

click 207 640
until_shown menu.png "the shape menu" menu_open
# The entries fan out: their icons are read once they stand still.
wait_for_still menu.png "the shape menu came to rest" || exit 1
points_down "$OUT/menu.png" 260 664 284 688 white || { echo "FAIL: the filled triangle's icon does not point down"; exit 1; }
echo "ok: the filled triangle's icon points down"
points_down "$OUT/menu.png" 229 688 253 712 white || { echo "FAIL: the pentagon's icon has no flat top"; exit 1; }
echo "ok: the pentagon outline's icon is flat on top"

click 272 676
until_shown chosen.png "the menu closed on the triangle" editor_shown
draw 207 150 150
until_shown triangle.png "the triangle drawn points down, as its icon" drawn_down

click 207 640
until_shown menu-again.png "the shape menu again" menu_open
click 241 700
until_shown chosen-again.png "the menu closed on the pentagon" editor_shown
draw 207 330 150
until_shown pentagon.png "the pentagon drawn is flat on top, as its icon" points_down_below
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "shape menu test: ok"
