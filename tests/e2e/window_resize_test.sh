#!/usr/bin/env bash
# The window resized and maximised in the real window under Xvfb: the screen keeps the
# device's shape, whole and centred between black bars, and every control stays reachable by
# clicks where it is seen: "Start creating" opens the editor, whose bottom bar shows, and its
# text button opens the text panel.
# Usage: window_resize_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
export HOME="$HOME_DIR"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# The screen's place in the window: the largest 414 x 736 shape that fits, centred.
place() {
  read -r SCALE X0 Y0 < <(python3 -c "
w, h = $1, $2
s = min(w / 414, h / 736)
print(s, (w - round(414 * s)) // 2, (h - round(736 * s)) // 2)")
}
# A point of the phone screen, in the window.
at() { python3 -c "print(round($X0 + $1 * $SCALE), round($Y0 + $2 * $SCALE))"; }
tap() { local x y; read -r x y < <(at "$1" "$2"); click "$x" "$y"; }
# swipe_down PX PY DY: a quick downward drag on the phone screen.
swipe_down() {
  local x y i dy
  read -r x y < <(at "$1" "$2")
  dy=$(python3 -c "print(round($3 * $SCALE))")
  xdotool mousemove --window "$WIN" "$x" "$y" mousedown 1
  for ((i = 1; i <= 6; i++)); do xdotool mousemove --window "$WIN" "$x" $((y + dy * i / 6)); done
  xdotool mouseup 1
}
# is_at FILE PX PY R G B TOL: the phone screen's point shows that colour.
is_at() {
  local x y
  read -r x y < <(at "$2" "$3")
  local r g b
  read -r r g b <<<"$(pixel "$1" "$x" "$y")"
  near "$r" "$4" "$7" && near "$g" "$5" "$7" && near "$b" "$6" "$7"
}
# The gallery: its white gear in the top corner, and black bars beside the screen.
gallery_in_place() { is_at "$1" 380 45 255 255 255 30 && bars "$1"; }
bars() {
  local w h
  read -r w h < <(identify -format '%w %h' "$1")
  if ((X0 > 0)); then
    [ "$(pixel "$1" 2 $((h / 2)))" = "0 0 0" ] && [ "$(pixel "$1" $((w - 3)) $((h / 2)))" = "0 0 0" ]
  else
    [ "$(pixel "$1" $((w / 2)) 2)" = "0 0 0" ] && [ "$(pixel "$1" $((w / 2)) $((h - 3)))" = "0 0 0" ]
  fi
}
# The editor's bottom bar: its light bar under the canvas, with the dark back arrow on it.
bottom_bar() {
  is_at "$1" 207 720 250 250 250 12 && is_at "$1" 10 670 250 250 250 12 || return 1
  local x0 y0 x1 y1
  read -r x0 y0 < <(at 28 688)
  read -r x1 y1 < <(at 48 708)
  (($(dark_pixels "$1" "$x0" "$y0" "$x1" "$y1") > 5))
}
# The text panel: its black title strip over the canvas.
text_panel() { is_at "$1" 60 544 0 0 0 20 && is_at "$1" 350 544 0 0 0 20; }

until_shown start.png "the first screen" is_gallery
for size in "1280 736" "1280 1024" "414 1000"; do
  read -r W H <<<"$size"
  xdotool windowmove "$WIN" 0 0
  xdotool windowsize "$WIN" "$W" "$H"
  place "$W" "$H"
  echo "window ${W}x${H}: the screen at ($X0, $Y0), $SCALE pixels a point"
  until_shown "gallery-$W-$H.png" "the first screen whole in the ${W}x${H} window" gallery_in_place
  tap 207 452
  until_shown "editor-$W-$H.png" "the editor's bottom bar in the ${W}x${H} window" bottom_bar
  tap 267 698
  until_shown "text-$W-$H.png" "the text panel opened by its button" text_panel
  # Leave: the panel closes by a downward swipe, the editor by its back button (nothing to keep).
  swipe_down 207 590 130
  until_shown "closed-$W-$H.png" "the text panel closed by a swipe" bottom_bar
  tap 38 698
  until_shown "back-$W-$H.png" "back on the first screen" gallery_in_place
done
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "window resize test: ok"
