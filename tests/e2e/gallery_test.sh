#!/usr/bin/env bash
# The projects gallery in a real window under Xvfb, by mouse and keys only. The home holds three
# projects saved by the editor's own code (purple newest, then green, then blue) and a folder
# that is not a project. The gallery shows the tile and the three projects newest first over
# its moving background (its CPU share is printed); each page is reached by a swipe; the green
# project is opened, changed (a layer deleted) and saved, and the carousel returns to it with
# "Project saved"; the blue one is deleted after confirming; a template project is started
# from the templates panel (group strip, grid, picker) and opens the premade Template; an import
# project is started with a picture from the Pictures folder. At the end the foreign folder and
# the untouched project are byte for byte as they were.
# Usage: gallery_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
DRAWINGS="$HOME_DIR/Documents/drawings"

start_display "$OUT"

# ---- the home: three projects saved by the editor, one folder of someone else's ----
# Saved in this order; their layer lists dated a minute apart, as if saved then.
project_of() {
  local id
  id=$("$MAKE_PROJECT" "$HOME_DIR" tint "$1" | awk '$1 == "project" { print $2 }')
  touch -d "@$(( $(date +%s) - 600 + $2 * 60 ))" "$DRAWINGS/$id/layers.txt"
  echo "$id"
}
BLUE=$(project_of 3366CC 1)
GREEN=$(project_of 33AA55 2)
PURPLE=$(project_of 9944CC 3)
mkdir -p "$DRAWINGS/Holiday ideas"
echo "ideas for the summer poster" >"$DRAWINGS/Holiday ideas/notes.txt"
cp "$DRAWINGS/$BLUE/flat.png" "$DRAWINGS/Holiday ideas/sketch.png"
checksums() { (cd "$DRAWINGS/$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
checksums "Holiday ideas" >"$OUT/foreign-before.txt"
# The picture the import project starts from, in the Pictures folder the picker shows (the
# photo library's, under the home; the desktop's Pictures folder is the same one here).
mkdir -p "$HOME_DIR/Pictures"
convert -size 600x900 xc:'#F08020' "$HOME_DIR/Pictures/beach.png"
export HOME="$HOME_DIR"
checksums "$PURPLE" >"$OUT/purple-before.txt"
echo "projects: blue $BLUE, green $GREEN, purple $PURPLE"

start_window "$BIN" "$HOME_DIR" "$OUT/app.log"

# ---- the tile over the moving background ----
wait_for_gallery tile.png "the gallery" || exit 1
expect_pixel "$OUT/tile.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button on the tile"
wait_for_screen tile-later.png "the background moves" differs "$OUT/tile.png" 60x120+0+610 200 || exit 1

# ---- the pages, newest first, each reached by a swipe ----
# Where a page's picture shows its project's own colour (clear of the two squares).
TINT_X=310 TINT_Y=560
page_colour() { pixel "$OUT/$1" $TINT_X $TINT_Y; }
expect_page() {
  local file=$1 r=$2 g=$3 b=$4 what=$5
  wait_for_pixel "$file" $TINT_X $TINT_Y "$r" "$g" "$b" 14 "$what"
}
gallery_swipe "$WIN" left
expect_page page1.png 153 68 204 "page 1: the purple project, the newest" || exit 1
gallery_swipe "$WIN" left
expect_page page2.png 51 170 85 "page 2: the green project" || exit 1
gallery_swipe "$WIN" left
expect_page page3.png 51 102 204 "page 3: the blue project, the oldest" || exit 1
gallery_swipe "$WIN" left
expect_page page3-again.png 51 102 204 "no page after the last one" || exit 1

# ---- the green project opened, a layer deleted, saved ----
gallery_swipe "$WIN" right
expect_page page2-again.png 51 170 85 "back on page 2: the green project" || exit 1
click $GALLERY_PAGE_X $GALLERY_PAGE_Y
wait_for_editor green-editor.png || exit 1
expect_not_gallery "$OUT/green-editor.png" "the editor opened the green project"
# Its blue square, selected by a click and deleted with the Delete key.
read -r SX SY SN < <(python3 - "$OUT/green-editor.png" <<'EOF'
import subprocess, sys
w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", sys.argv[1]]).split())
data = subprocess.check_output(["convert", sys.argv[1], "-depth", "8", "rgb:-"])
n = sx = sy = 0
for i in range(0, w * h * 3, 3):
    if data[i] < 40 and data[i + 1] < 40 and data[i + 2] > 215:
        p = i // 3; n += 1; sx += p % w; sy += p // w
print(round(sx / max(n, 1)), round(sy / max(n, 1)), n)
EOF
)
[ "${SN:-0}" -gt 1000 ] || { echo "FAIL: the blue square is not on the canvas"; exit 1; }
click "$SX" "$SY"
wait_for_screen green-selected.png "the click selected the blue square" selection_tab || exit 1
xdotool key --window "$WIN" Delete
wait_for_pixel green-changed.png "$SX" "$SY" 51 170 85 14 "the blue square is gone" || exit 1
save_through_back_button || exit 1
# The carousel came back to the saved project, now the newest, without its square. (The card
# takes every touch while it shows: until it has gone.)
back_on_green() {
  is_gallery "$1" && ! saved_card "$1" && pixel_near "$1" $TINT_X $TINT_Y 51 170 85 14 && pixel_near "$1" 243 480 51 170 85 14
}
wait_for_screen after-save.png "the card went; the carousel shows the saved green project" back_on_green || exit 1
expect_gallery "$OUT/after-save.png" "back in the gallery"
expect_pixel "$OUT/after-save.png" $TINT_X $TINT_Y 51 170 85 14 "page 1: the saved green project"
expect_pixel "$OUT/after-save.png" 243 480 51 170 85 14 "its picture shows the change"

# ---- the blue project deleted after confirming ----
gallery_swipe "$WIN" left
gallery_swipe "$WIN" left
expect_page before-delete.png 51 102 204 "page 3: the blue project" || exit 1
click $GALLERY_DELETE_X $GALLERY_DELETE_Y
wait_for_pixel delete-dialog.png 120 385 255 209 16 30 "the delete question" || exit 1
[ -d "$DRAWINGS/$BLUE" ] || { echo "FAIL: deleted before the answer"; exit 1; }
click 207 385
wait_until "the blue project was deleted" eval '[ ! -e "$DRAWINGS/$BLUE" ]' || exit 1
expect_page after-delete.png 153 68 204 "page 2 (the last): the purple project" || exit 1
echo "ok: the blue project was deleted"

# ---- back to the tile: the templates panel ----
gallery_swipe "$WIN" right
gallery_swipe "$WIN" right
wait_for_pixel tile-again.png $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "back on the tile" || exit 1
# The gallery left alone on its tile: only the background video moves.
CPU=$(cpu_percent "$APP" 5)
echo "gallery with its background video: ${CPU}% of one core over 5 s"
click $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y
wait_for_pixel templates.png 10 400 21 22 27 6 "the templates panel" || exit 1
wait_for_still templates.png "the templates panel came to rest" || exit 1
expect_pixel "$OUT/templates.png" 20 57 12 114 190 14 "its title"
# The strip's next group by a click (the strip centres it), then back by a swipe.
click 337 675
other_group() { [ "$(pixel "$1" 98 150)" != "$(pixel "$OUT/templates.png" 98 150)" ]; }
wait_for_screen templates-modern.png "the grid shows another group's templates" other_group || exit 1
wait_for_still templates-modern.png "the templates panel came to rest" || exit 1
xdotool mousemove --window "$WIN" 120 350 mousedown 1
for ((i = 1; i <= 12; i++)); do xdotool mousemove --window "$WIN" $((120 + i * 15)) 350; sleep 0.02; done
xdotool mouseup 1
wait_for_screen templates-back.png "the swipe brought back the first group" \
  same_as "$OUT/templates.png" 300x150+50+100 2000 || exit 1
wait_for_still templates-back.png "the templates panel came to rest" || exit 1
echo "ok: group strip and grid"

# ---- a template project: a template of the grid, then the picker ----
projects_now() { find "$DRAWINGS" -mindepth 2 -maxdepth 2 -name layers.txt | wc -l; }
BEFORE=$(projects_now)
click 97 184
wait_for_not_pixel template-picker.png 10 400 21 22 27 6 "the picker covers the templates panel" || exit 1
# The picker's first item (its grid starts under its bar): the picture of the Pictures folder.
wait_for_pixel template-picker.png 51 115 240 128 32 20 "the picker shows the Pictures folder" || exit 1
click 51 115
wait_for_editor template-editor.png || exit 1
expect_not_gallery "$OUT/template-editor.png" "the editor opened the template"
[ "$(projects_now)" = $((BEFORE + 1)) ] || { echo "FAIL: no premade project was installed"; exit 1; }
echo "ok: the premade Template was installed and opened"
# Left unchanged: back to the gallery, the installed project stays listed.
click 38 698
wait_for_gallery after-template.png "back in the gallery after the template" || exit 1

# ---- an import project: "Photo" on the tile, its "Photo" choice, then the picker ----
click 207 589
wait_for_pixel photo-choices.png 120 307 12 114 190 6 "the ways of starting from a photo" || exit 1
click 207 307
wait_for_pixel import-picker.png 51 115 240 128 32 20 "the picker shows the Pictures folder" || exit 1
click 51 115
wait_for_editor import-editor.png || exit 1
expect_not_gallery "$OUT/import-editor.png" "the editor opened the import project"
expect_pixel "$OUT/import-editor.png" 207 320 240 128 32 20 "the picked picture is on the new canvas"
save_through_back_button || exit 1
[ "$(projects_now)" = $((BEFORE + 2)) ] || { echo "FAIL: the import project was not saved"; exit 1; }
echo "ok: the import project was saved"

# ---- the end: the foreign folder and the untouched project are as they were ----
checksums "Holiday ideas" >"$OUT/foreign-after.txt"
checksums "$PURPLE" >"$OUT/purple-after.txt"
cmp -s "$OUT/foreign-before.txt" "$OUT/foreign-after.txt" || { echo "FAIL: the foreign folder changed"; exit 1; }
cmp -s "$OUT/purple-before.txt" "$OUT/purple-after.txt" || { echo "FAIL: the purple project changed"; exit 1; }
echo "ok: the foreign folder and the untouched project are unchanged"
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "gallery test: ok"
