#!/usr/bin/env bash
# Emoji in a text sticker, by clicks and keys in the real window under Xvfb: a new project, the
# text panel's "+", then a party popper typed: it shows in colour (not a box of its code); then a
# grinning face: it shows yellow (not a black silhouette).
# Usage: emoji_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
export HOME="$HOME_DIR"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# count FILE KIND: pixels of the canvas above the text panel that are strongly coloured
# ("colour": far from grey) or yellow.
count() {
  convert "$1" -crop 414x450+0+60 -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
kind = sys.argv[1]
n = 0
for i in range(0, len(d), 3):
    r, g, b = d[i], d[i + 1], d[i + 2]
    if kind == "colour" and max(r, g, b) - min(r, g, b) > 90:
        n += 1
    elif kind == "yellow" and r > 200 and g > 150 and b < 90:
        n += 1
print(n)' "$2"
}
editor_shown() { ! is_gallery "$1" && [ "$(pixel "$1" 207 300)" = "250 250 250" ]; }
text_panel() { [ "$(pixel "$1" 60 544)" = "$(pixel "$1" 350 544)" ] && (($(dark_pixels "$1" 40 530 374 560) > 9000)); }
keyboard_bar() { (($(pixel "$1" 207 713 | cut -d' ' -f1) > 150)); }
coloured() { (($(count "$1" colour) > 60)); }
yellow_face() { (($(count "$1" yellow) > YELLOW + 60)); }

until_shown tile.png "the first screen" is_gallery
click $GALLERY_START_X $GALLERY_START_Y
until_shown editor.png "a new project in the editor" editor_shown
click 267 698
until_shown panel.png "the text panel" text_panel
click 207 672
until_shown typing.png "the keyboard bar over the panel" keyboard_bar
xdotool type --delay 200 "🎉"
until_shown popper.png "the party popper in colour" coloured
YELLOW=$(count "$OUT/popper.png" yellow)
xdotool type --delay 200 "😀"
until_shown face.png "the grinning face in yellow" yellow_face
echo "colour pixels: $(count "$OUT/face.png" colour), yellow: $(count "$OUT/face.png" yellow)"
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "emoji test: ok"
