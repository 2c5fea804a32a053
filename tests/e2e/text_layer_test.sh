#!/usr/bin/env bash
# A text layer from the desktop, by clicks and keys in a real window under Xvfb: typed "Hello",
# typing ended with Escape; its transparency set by the panel's slider and stepper, each
# following the other; the panel closed with Escape (it covers the back and export buttons);
# a photo imported from the Pictures folder while the text is selected, taken back with Ctrl+Z;
# the layers strip's thumbnail of the text on the cell's white; the layer hidden with its eye,
# the project saved, opened again with the text still hidden; the leaving question dismissed
# with Escape.
# Usage: text_layer_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
mkdir -p "$HOME_DIR/Pictures"
convert -size 1000x700 gradient:orange-purple "$HOME_DIR/Pictures/sunset.png"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# colour_at X Y R G B TOLERANCE FILE: the pixel is that colour.
colour_at() {
  local r g b
  read -r r g b <<<"$(pixel "$7" "$1" "$2")"
  (( ${r} - $3 <= $6 && $3 - r <= $6 && g - $4 <= $6 && $4 - g <= $6 && b - $5 <= $6 && $5 - b <= $6 ))
}
not_colour_at() { ! colour_at "$@"; }
# marked X0 Y0 X1 Y1 MIN FILE: at least MIN pixels of the box are not near white.
marked() {
  local n
  n=$(convert "$6" -crop "$(($3 - $1))x$(($4 - $2))+$1+$2" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(d), 3) if min(d[i], d[i + 1], d[i + 2]) < 200))')
  (( n >= $5 ))
}
unmarked() { ! marked "$1" "$2" "$3" "$4" "$5" "$6"; }
# The text panel's slider knob: where its white circle crosses the row above the track (left of
# the stepper).
knob_x() {
  convert "$1" -crop 290x1+0+536 -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
xs = [i // 3 for i in range(0, len(d), 3) if min(d[i], d[i + 1], d[i + 2]) > 230]
print(round(sum(xs) / len(xs)) if xs else -1)'
}
knob_at() { local x; x=$(knob_x "$3"); (( x >= $1 && x <= $2 )); }
# crop FILE GEOMETRY OUTFILE
crop() { convert "$1" -crop "$2" +repage "$3"; }
# white_cell FILE: the centre of the white thumbnail cell in the strip's band, as "x y".
white_cell() {
  convert "$1" -crop 414x95+0+520 -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
pts = [(i // 3 % 414, i // 3 // 414) for i in range(0, len(d), 3) if min(d[i], d[i + 1], d[i + 2]) > 245]
if len(pts) > 500:
    xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
    print((min(xs) + max(xs)) // 2, 520 + (min(ys) + max(ys)) // 2)'
}
# dark_in X0 Y0 X1 Y1 FILE: how many pixels of the box are near black.
dark_in() {
  convert "$5" -crop "$(($3 - $1))x$(($4 - $2))+$1+$2" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(d), 3) if max(d[i], d[i + 1], d[i + 2]) < 60))'
}
# not_white FILE: how many pixels of a picture are not near white (any channel below 200).
not_white() {
  convert "$1" -alpha off -channel RGB -threshold 78% -separate -evaluate-sequence min \
    -format "%[fx:round((1 - mean) * w * h)]" info:
}
in_gallery() { is_gallery "$1"; }
# The layers strip has slid up into place: its band from y 517 to 616 over the workspace.
strip_gone() { colour_at 3 560 85 85 85 8 "$1" && colour_at 3 700 255 255 255 8 "$1"; }
strip_in_place() { colour_at 3 517 33 33 33 8 "$1" && colour_at 3 616 33 33 33 8 "$1" && colour_at 3 618 85 85 85 8 "$1"; }
not_in_gallery() { ! is_gallery "$1"; }

TEXT_BOX="178 158 236 192"   # where the new sticker's "Hello" lies on the canvas
BAR_WHITE="100 725"          # the bottom bar, uncovered

until_shown first.png "the gallery" in_gallery
click $GALLERY_START_X $GALLERY_START_Y
until_shown editor.png "a new project in the editor" colour_at $BAR_WHITE 255 255 255 8

# ---- a sticker; Escape ends the typing as the keyboard's Done ----
# The panel has slid up into place: its bar's top edge at y 522, the add button under it.
panel_in_place() { colour_at 20 521 85 85 85 6 "$1" && colour_at 20 524 17 17 17 6 "$1" && colour_at 207 672 255 255 255 40 "$1"; }
click 267 698
until_shown panel.png "the text panel with its add button" panel_in_place
click 207 672
until_shown added.png "a new sticker, selected" marked $TEXT_BOX 10
xdotool type --delay 60 "Hello"
until_shown typed.png "the typed text on the canvas" marked $TEXT_BOX 40
xdotool key --window "$WIN" Escape
knob_shown() { (( $(knob_x "$1") >= 0 )); }
until_shown controls.png "Escape ended the typing: the style controls show" knob_shown
until_still controls.png 414x50+0+520 "the panel's bar at rest"

# ---- transparency: the stepper moves the slider, the slider the stepper ----
# The knob at 100 %, then at 80 % after two steps down: the track's length follows.
K100=$(knob_x "$OUT/controls.png")
click 312 544
until_shown stepped-once.png "a step down on the stepper moved the slider" knob_at 0 $((K100 - 5))
click 312 544
K90=$(knob_x "$OUT/stepped-once.png")
until_shown stepped.png "a second step moved it on" knob_at 0 $((K90 - 5))
K80=$(knob_x "$OUT/stepped.png")
T=$(((K100 - K80) * 5))
((T > 80 && T < 250)) || { echo "FAIL: the two steps moved the knob from $K100 to $K80"; exit 1; }
echo "ok: two steps down on the stepper moved the slider to 80 % ($K100 -> $K80)"
crop "$OUT/stepped.png" 40x20+330+534 "$OUT/stepper-80.png"
K30=$((K100 - T * 7 / 10))
xdotool mousemove --window "$WIN" "$K80" 544 mousedown 1
for ((i = 1; i <= 6; i++)); do
  xdotool mousemove --window "$WIN" $((K80 + (K30 - K80) * i / 6)) 544
  sleep 0.03
done
sleep 0.2
xdotool mouseup 1
until_shown slid.png "the slider moved to about 30 %" knob_at $((K30 - 6)) $((K30 + 6))
crop "$OUT/slid.png" 40x20+330+534 "$OUT/stepper-30.png"
SAME=$(compare -metric AE "$OUT/stepper-80.png" "$OUT/stepper-30.png" null: 2>&1 || true)
[ "${SAME%% *}" -gt 20 ] || { echo "FAIL: the stepper still shows what it showed before the slider moved"; exit 1; }
echo "ok: the stepper's number followed the slider"
# One step up goes on from the slider's value: about 40 % (from a stale 80 it would be 90 %).
K40=$((K100 - T * 6 / 10))
click 387 544
until_shown plus.png "a step up from the slider's value" knob_at $((K40 - 6)) $((K40 + 6))

# ---- Escape closes the panel, which covers the back and export buttons ----
xdotool key --window "$WIN" Escape
until_shown closed.png "Escape closed the text panel: the bottom bar shows" colour_at $BAR_WHITE 255 255 255 8

# ---- a photo while the text is selected; Ctrl+Z takes the photo, not the text ----
click 77 641
until_shown choice.png "the import choice" colour_at 90 300 250 250 250 12
click 207 359
until_shown picker.png "the photo picker" not_colour_at 50 115 255 255 255 30
click 50 115
until_shown photo.png "the photo on the canvas" colour_at 207 170 255 165 0 60
xdotool key --window "$WIN" ctrl+z
until_shown undone.png "Ctrl+Z took the photo away" colour_at 207 300 250 250 250 12
marked $TEXT_BOX 20 "$OUT/undone.png" || { echo "FAIL: the text went with the photo"; exit 1; }
echo "ok: the text stayed"

# ---- the layers strip: the text's thumbnail on white; the eye hides the layer ----
click 382 44
until_shown strip.png "the layers strip in place" strip_in_place
read -r TX TY < <(white_cell "$OUT/strip.png") || true
[ -n "${TX:-}" ] || { echo "FAIL: no thumbnail cell in the strip"; exit 1; }
D=$(dark_in $((TX - 35)) $((TY - 35)) $((TX + 20)) $((TY + 20)) "$OUT/strip.png")
[ "$D" -lt 30 ] || { echo "FAIL: the text's thumbnail shows black ($D dark pixels)"; exit 1; }
echo "ok: the text's thumbnail in the strip is on the cell's white"
python3 - "$HOME_DIR/Documents/drawings/layerPreview" <<'EOF' || exit 1
import os, subprocess, sys
folder = sys.argv[1]
wide = [f for f in os.listdir(folder) if f.endswith(".jpg") and
        subprocess.run(["identify", "-format", "%w", os.path.join(folder, f)], capture_output=True, text=True).stdout.strip() not in ("", "120")]
if not wide:
    sys.exit("FAIL: no thumbnail of the text in " + folder)
for f in wide:
    rgb = subprocess.run(["convert", os.path.join(folder, f), "-format",
                          "%[fx:round(255*p{2,2}.r)] %[fx:round(255*p{2,2}.g)] %[fx:round(255*p{2,2}.b)]", "info:"],
                         capture_output=True, text=True).stdout.split()
    if min(map(int, rgb)) < 240:
        sys.exit(f"FAIL: the thumbnail {f} is {rgb} around the text, not white")
print("ok: the text's thumbnail file is white around the text")
EOF
click $((TX + 27)) $((TY + 31))
until_shown hidden.png "the eye hid the text" unmarked $TEXT_BOX 10
xdotool key --window "$WIN" Escape
until_shown strip-closed.png "Escape closed the strip" strip_gone

# ---- saved, opened again: still hidden ----
save_through_back_button
FOLDER=$(dirname "$(ls "$HOME_DIR"/Documents/drawings/*/layers.txt | head -n1)")
# The gallery turns to the saved project's page; the "Project saved" card over it takes the
# touches while it shows.
project_page() { (( $(dark_pixels "$1" 120 330 294 450) < 20 )) && colour_at 207 250 250 250 250 8 "$1"; }
until_shown project-page.png "the saved project's page, the card gone" project_page
click $GALLERY_PAGE_X $GALLERY_PAGE_Y
until_shown opening.png "the project opens" not_in_gallery
until_shown reopened.png "the reopened canvas" colour_at 207 300 250 250 250 12
unmarked $TEXT_BOX 10 "$OUT/reopened.png" || { echo "FAIL: the hidden text shows again after reopening"; exit 1; }
echo "ok: the hidden text stays hidden after reopening"
N=$(not_white "$FOLDER/flat.png")
[ "$N" -lt 20 ] || { echo "FAIL: flat.png shows the hidden text ($N marked pixels)"; exit 1; }
echo "ok: the flattened image leaves the hidden text out"

# ---- the leaving question: Escape is its Cancel ----
click 382 44
until_shown strip2.png "the strip again, in place" strip_in_place
read -r TX TY < <(white_cell "$OUT/strip2.png") || true
click $((TX + 27)) $((TY + 31))
until_shown shown.png "the eye showed the text again" marked $TEXT_BOX 20
xdotool key --window "$WIN" Escape
until_shown strip-closed2.png "the strip closed" strip_gone
click 38 698
until_shown question.png "the leaving question" colour_at 120 359 255 209 16 30
xdotool key --window "$WIN" Escape
until_shown kept.png "Escape was the question's Cancel: the editor stays" not_colour_at 120 359 255 209 16 30
not_in_gallery "$OUT/kept.png" || { echo "FAIL: Escape left the editor"; exit 1; }
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "text layer test: ok"
