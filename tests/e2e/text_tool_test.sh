#!/usr/bin/env bash
# The text tool in a real window under Xvfb, driven with xdotool only: a new project from the
# first screen, the text panel, a sticker added and "Hello" typed, then its font, colour,
# outline and shadow changed in the panel's three modes; the project is saved through the back
# button's dialog and opened again. The reopened canvas must look like the one before saving,
# and the text-state file, read with python's plistlib, must hold the text and its style.
# Usage: text_tool_test.sh QUILLMARK OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery.png "the first screen" || exit 1

# Places on the 414x736 window (phone layout of the editor with its text panel open).
TEXT_TAB="267 698"
ADD="207 672"
DONE_KEY="368 713"
FONT_NEXT="356 664"   # the font to the right of the selected one in the font strip
STROKE_MODE="324 599"
SHADOW_MODE="353 599"
SWATCH_Y=714
# Boxes (WxH+X+Y): the sticker on the canvas, the text panel, its colour strip.
STICKER=160x80+127+125
PANEL=414x240+0+496
SWATCHES=414x40+0+696
# A drag through the given points that stops before it lets go (no fling).
drag_through() {
  xdotool mousemove --window "$WIN" "$1" "$2" mousedown 1
  shift 2
  while (($#)); do xdotool mousemove --window "$WIN" "$1" "$2"; sleep 0.03; shift 2; done
  sleep 0.3
  xdotool mouseup 1
}
hex_at() { read -r r g b <<<"$(pixel "$OUT/$1" "$2" "$3")"; printf '#%02X%02X%02X' "$r" "$g" "$b"; }
# The sticker's part of the canvas, and how many of its pixels are near a colour ("#RRGGBB").
STICKER_BOX="130x80+140+135"
sticker_pixels() {
  local hex=$1 tol=${3:-40} found
  convert "$OUT/$2" -crop $STICKER_BOX +repage "$OUT/crop-$2"
  found=$(find_colour "$OUT/crop-$2" $((16#${hex:1:2})) $((16#${hex:3:2})) $((16#${hex:5:2})) "$tol")
  echo "${found##* }" | grep -E '^[0-9]+$' || echo 0
}
# Whether a mode button shows the active tint ("#13beec") around its place.
mode_active() {
  convert "$OUT/$1" -crop 28x28+$(($2 - 14))+$(($3 - 14)) +repage "$OUT/crop-mode-$1"
  [ -n "$(find_colour "$OUT/crop-mode-$1" 19 190 236 30)" ]
}
# How many pixels of the sticker's part differ between two pictures.
sticker_change() {
  convert "$OUT/$1" -crop $STICKER_BOX +repage "$OUT/crop-a-$2"
  convert "$OUT/$2" -crop $STICKER_BOX +repage "$OUT/crop-b-$2"
  compare -metric AE -fuzz 8% "$OUT/crop-a-$2" "$OUT/crop-b-$2" null: 2>&1 | cut -d' ' -f1 || true
}
# sticker_changed NAME BEFORE WHAT: screenshots NAME until the sticker looks different from the
# screenshot BEFORE, then until the window is at rest.
sticker_changed() {
  wait_for_screen "$1" "$3" differs "$OUT/$2" "$STICKER" 20 && wait_for_still "$1" "the panel came to rest" "$PANEL"
}

# ---- a new project, the text panel, a sticker ----
click $GALLERY_START_X $GALLERY_START_Y
wait_for_editor new.png || exit 1
expect_not_gallery "$OUT/new.png" "the editor replaced the first screen"
click $TEXT_TAB
wait_for_pixel panel.png 207 672 255 255 255 40 "the panel's add button over the bottom bar" || exit 1
wait_for_still panel.png "the panel came to rest" "$PANEL" || exit 1
click $ADD
# The keyboard's bar (light grey, with Done) shows once the sticker takes the typing.
wait_for_pixel keyboard.png 300 713 170 170 170 12 "the keyboard opened on the sticker" || exit 1
xdotool type --delay 60 "Hello"
wait_for_screen typed.png "the sticker shows the typed text" dark_over 150 150 264 200 40 || exit 1
click $DONE_KEY
font_strip() { [ "$(pixel "$1" 207 664)" != "$(pixel "$OUT/panel.png" 207 664)" ]; }
wait_for_screen controls.png "Done shows the style controls" font_strip || exit 1
wait_for_still controls.png "the panel came to rest" "$PANEL" || exit 1

# ---- font: the next face in the strip ----
click $FONT_NEXT
sticker_changed font.png controls.png "the sticker took the next font" || exit 1
CHANGED=$(sticker_change controls.png font.png)
[ "${CHANGED%.*}" -gt 20 ] || { echo "FAIL: the next font left the text as it was ($CHANGED pixels)"; exit 1; }
echo "ok: the next font changed the text's look ($CHANGED pixels)"

# ---- text colour: scroll the colour strip to the reds, then take the swatch in the middle ----
drag_through 380 $SWATCH_Y 300 $SWATCH_Y 200 $SWATCH_Y 150 $SWATCH_Y
wait_for_screen colours.png "the colour strip scrolled" differs "$OUT/font.png" "$SWATCHES" 200 || exit 1
wait_for_still colours.png "the colour strip came to rest" "$SWATCHES" || exit 1
TEXT_COLOUR=$(hex_at colours.png 207 $SWATCH_Y)
click 207 $SWATCH_Y
sticker_changed coloured.png colours.png "the sticker took the colour $TEXT_COLOUR" || exit 1
N=$(sticker_pixels "$TEXT_COLOUR" coloured.png)
[ "$N" -gt 15 ] || { echo "FAIL: the text is not in $TEXT_COLOUR ($N pixels)"; exit 1; }
echo "ok: the text took the swatch's colour $TEXT_COLOUR ($N pixels)"

# ---- outline: Stroke mode, a dark swatch, width 1 on the bar's slider ----
click $STROKE_MODE
wait_for_pixel stroke.png 316 592 19 190 236 40 "Stroke mode chosen" || exit 1
wait_for_still stroke.png "the panel came to rest" "$PANEL" || exit 1
mode_active stroke.png $STROKE_MODE || { echo "FAIL: Stroke mode is not shown as active"; exit 1; }
echo "ok: Stroke mode active"
OUTLINE_COLOUR=$(hex_at stroke.png 320 $SWATCH_Y)
click 320 $SWATCH_Y
drag_through 141 544 149 544 155 544
sticker_changed outlined.png stroke.png "the sticker got an outline in $OUTLINE_COLOUR" || exit 1
N=$(sticker_pixels "$OUTLINE_COLOUR" outlined.png 30)
[ "$N" -gt 5 ] || { echo "FAIL: no outline in $OUTLINE_COLOUR ($N pixels)"; exit 1; }
echo "ok: the text has an outline in $OUTLINE_COLOUR ($N pixels)"

# ---- shadow: Shadow mode, a swatch, both offsets to the right ----
click $SHADOW_MODE
wait_for_pixel shadowmode.png 346 592 19 190 236 40 "Shadow mode chosen" || exit 1
wait_for_still shadowmode.png "the panel came to rest" "$PANEL" || exit 1
mode_active shadowmode.png $SHADOW_MODE || { echo "FAIL: Shadow mode is not shown as active"; exit 1; }
echo "ok: Shadow mode active"
SHADOW_COLOUR=$(hex_at shadowmode.png 280 $SWATCH_Y)
click 280 $SWATCH_Y
drag_through 124 666 150 666 175 666
drag_through 329 666 360 666 380 666
sticker_changed shadowed.png shadowmode.png "the sticker got a shadow in $SHADOW_COLOUR" || exit 1
CHANGED=$(sticker_change outlined.png shadowed.png)
[ "${CHANGED%.*}" -gt 10 ] || { echo "FAIL: the shadow did not show ($CHANGED pixels)"; exit 1; }
N=$(sticker_pixels "$SHADOW_COLOUR" shadowed.png 12)
[ "$N" -gt 5 ] || { echo "FAIL: no shadow in $SHADOW_COLOUR ($N pixels)"; exit 1; }
echo "ok: the text casts a shadow in $SHADOW_COLOUR ($N pixels)"

# ---- close the panel with a swipe down, confirm the sticker, save ----
drag_through 240 540 240 580 240 640 240 700
# The editor's white bottom bar again.
wait_for_pixel closed.png 100 700 255 255 255 8 "the swipe closed the panel" || exit 1
click 271 70
wait_for_pixel before.png 160 70 250 250 250 8 "the check mark confirmed the sticker" || exit 1
wait_for_still before.png "the editor came to rest" || exit 1
save_through_back_button || exit 1
# The "Project saved" card takes the touches while it shows: until it has gone.
card_gone() { is_gallery "$1" && ! saved_card "$1"; }
wait_for_screen waiting.png "the card went by itself" card_gone || exit 1

# ---- open it again ----
open_from_first_screen || exit 1
shot reopened.png
# The canvas (inside the white page) before saving and after opening again.
convert "$OUT/before.png" -crop 330x586+42+30 +repage "$OUT/before-canvas.png"
convert "$OUT/reopened.png" -crop 330x586+42+30 +repage "$OUT/reopened-canvas.png"
DIFF=$(compare -metric AE -fuzz 12% "$OUT/before-canvas.png" "$OUT/reopened-canvas.png" null: 2>&1 || true)
[ "${DIFF%% *}" -lt 60 ] || { echo "FAIL: the reopened canvas differs in $DIFF pixels"; exit 1; }
echo "ok: the reopened canvas looks as it did before saving ($DIFF pixels differ)"
[ "$(dark_pixels "$OUT/reopened.png" 150 140 270 210)" -gt 40 ] || { echo "FAIL: no sticker after reopening"; exit 1; }

# ---- the text-state file ----
FOLDER=$(ls -d "$HOME_DIR"/Documents/drawings/*/ | grep -v layerPreview | head -n1)
STATE=$(ls "$FOLDER"*Label.txt)
python3 - "$STATE" "$TEXT_COLOUR" "$OUTLINE_COLOUR" "$SHADOW_COLOUR" <<'EOF' || exit 1
import plistlib, sys
archive = plistlib.load(open(sys.argv[1], "rb"))
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
state = {objects[k.data]: objects[v.data] for k, v in zip(root["NS.keys"], root["NS.objects"])}
text_colour, outline_colour, shadow_colour = sys.argv[2:5]
def close(a, b):
    return all(abs(int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) <= 6 for i in (1, 3, 5))
checks = [
    ("labelText", state.get("labelText") == "Hello"),
    ("labelTextFontName", state.get("labelTextFontName") not in (None, "Helvetica")),
    ("labelTextColor", close(state.get("labelTextColor", "#000000"), text_colour)),
    ("labelStrokeColor", close(state.get("labelStrokeColor", "#000000"), outline_colour)),
    ("labelStrokeSize", state.get("labelStrokeSize", 0) < 0),
    ("labelShadowColor", close(state.get("labelShadowColor", "#000000"), shadow_colour)),
    ("labelShadowOffsetX", float(state.get("labelShadowOffsetX", "0")) > 0),
    ("labelShadowOffsetY", float(state.get("labelShadowOffsetY", "0")) > 0),
]
bad = [k for k, ok in checks if not ok]
for k in bad:
    print(f"FAIL: {k} = {state.get(k)!r}")
if not bad:
    print("ok: the text state holds Hello in", state["labelTextFontName"], state["labelTextColor"],
          "outline", state["labelStrokeColor"], state["labelStrokeSize"], "shadow", state["labelShadowColor"],
          state["labelShadowOffsetX"], state["labelShadowOffsetY"])
sys.exit(1 if bad else 0)
EOF
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "text tool test: ok"
