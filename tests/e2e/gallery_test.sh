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
sleep 1.5

# ---- the tile over the moving background ----
shot tile.png
expect_gallery "$OUT/tile.png" "the gallery"
expect_pixel "$OUT/tile.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button on the tile"
sleep 0.5
shot tile-later.png
moved=$(compare -metric AE -crop 60x120+0+610 "$OUT/tile.png" "$OUT/tile-later.png" null: 2>&1 || true)
echo "background pixels changed in half a second: $moved"
[ "${moved%%.*}" -gt 200 ] || { echo "FAIL: the background does not move"; exit 1; }

# ---- the pages, newest first, each reached by a swipe ----
# Where a page's picture shows its project's own colour (clear of the two squares).
TINT_X=310 TINT_Y=560
page_colour() { pixel "$OUT/$1" $TINT_X $TINT_Y; }
expect_page() {
  local file=$1 r=$2 g=$3 b=$4 what=$5
  expect_pixel "$OUT/$file" $TINT_X $TINT_Y "$r" "$g" "$b" 14 "$what"
}
gallery_swipe "$WIN" left
shot page1.png
expect_page page1.png 153 68 204 "page 1: the purple project, the newest"
gallery_swipe "$WIN" left
shot page2.png
expect_page page2.png 51 170 85 "page 2: the green project"
gallery_swipe "$WIN" left
shot page3.png
expect_page page3.png 51 102 204 "page 3: the blue project, the oldest"
gallery_swipe "$WIN" left
shot page3-again.png
expect_page page3-again.png 51 102 204 "no page after the last one"

# ---- the green project opened, a layer deleted, saved ----
gallery_swipe "$WIN" right
click $GALLERY_PAGE_X $GALLERY_PAGE_Y
sleep 2.5
shot green-editor.png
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
sleep 0.8
xdotool key --window "$WIN" Delete
sleep 0.8
shot green-changed.png
expect_pixel "$OUT/green-changed.png" "$SX" "$SY" 51 170 85 14 "the blue square is gone"
save_through_back_button
# The carousel came back to the saved project, now the newest, without its square. (The card
# takes every touch while it shows.)
sleep 2.5
shot after-save.png
expect_gallery "$OUT/after-save.png" "back in the gallery"
expect_page after-save.png 51 170 85 "page 1: the saved green project"
expect_pixel "$OUT/after-save.png" 243 480 51 170 85 14 "its picture shows the change"

# ---- the blue project deleted after confirming ----
gallery_swipe "$WIN" left
gallery_swipe "$WIN" left
shot before-delete.png
expect_page before-delete.png 51 102 204 "page 3: the blue project"
click $GALLERY_DELETE_X $GALLERY_DELETE_Y
sleep 0.8
shot delete-dialog.png
expect_pixel "$OUT/delete-dialog.png" 120 385 255 209 16 30 "the delete question"
[ -d "$DRAWINGS/$BLUE" ] || { echo "FAIL: deleted before the answer"; exit 1; }
click 207 385
sleep 1.5
[ ! -e "$DRAWINGS/$BLUE" ] || { echo "FAIL: the blue project is still there"; exit 1; }
shot after-delete.png
expect_page after-delete.png 153 68 204 "page 2 (the last): the purple project"
echo "ok: the blue project was deleted"

# ---- back to the tile: the templates panel ----
gallery_swipe "$WIN" right
gallery_swipe "$WIN" right
shot tile-again.png
expect_pixel "$OUT/tile-again.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "back on the tile"
# The gallery left alone on its tile: only the background video moves.
sleep 1
CPU=$(cpu_percent "$APP" 5)
echo "gallery with its background video: ${CPU}% of one core over 5 s"
click $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y
sleep 0.8
shot templates.png
expect_pixel "$OUT/templates.png" 10 400 21 22 27 6 "the templates panel"
expect_pixel "$OUT/templates.png" 20 57 12 114 190 14 "its title"
# The strip's next group by a click (the strip centres it), then back by a swipe.
click 337 675
sleep 0.8
shot templates-modern.png
expect_not_pixel "$OUT/templates-modern.png" 98 150 "$(pixel "$OUT/templates.png" 98 150 | cut -d' ' -f1)" \
  "$(pixel "$OUT/templates.png" 98 150 | cut -d' ' -f2)" "$(pixel "$OUT/templates.png" 98 150 | cut -d' ' -f3)" 4 \
  "the grid shows another group's templates"
xdotool mousemove --window "$WIN" 120 350 mousedown 1
for ((i = 1; i <= 12; i++)); do xdotool mousemove --window "$WIN" $((120 + i * 15)) 350; sleep 0.02; done
xdotool mouseup 1
sleep 0.8
shot templates-back.png
[ "$(compare -metric AE -crop 300x150+50+100 "$OUT/templates.png" "$OUT/templates-back.png" null: 2>&1 || true)" -lt 2000 ] ||
  { echo "FAIL: the swipe did not bring back the first group"; exit 1; }
echo "ok: group strip and grid"

# ---- a template project: a template of the grid, then the picker ----
projects_now() { find "$DRAWINGS" -mindepth 2 -maxdepth 2 -name layers.txt | wc -l; }
BEFORE=$(projects_now)
click 97 184
sleep 1.2
shot template-picker.png
expect_not_pixel "$OUT/template-picker.png" 10 400 21 22 27 6 "the picker covers the templates panel"
# The picker's first item (its grid starts under its bar): the picture of the Pictures folder.
expect_pixel "$OUT/template-picker.png" 51 115 240 128 32 20 "the picker shows the Pictures folder"
click 51 115
sleep 2.5
shot template-editor.png
expect_not_gallery "$OUT/template-editor.png" "the editor opened the template"
[ "$(projects_now)" = $((BEFORE + 1)) ] || { echo "FAIL: no premade project was installed"; exit 1; }
echo "ok: the premade Template was installed and opened"
# Left unchanged: back to the gallery, the installed project stays listed.
click 38 698
sleep 2
shot after-template.png
expect_gallery "$OUT/after-template.png" "back in the gallery after the template"

# ---- an import project: "Photo" on the tile, its "Photo" choice, then the picker ----
click 207 589
for ((i = 0; i < 50; i++)); do
  shot photo-choices.png
  [ "$(pixel "$OUT/photo-choices.png" 120 307)" = "12 114 190" ] && break
  sleep 0.2
done
expect_pixel "$OUT/photo-choices.png" 120 307 12 114 190 6 "the ways of starting from a photo"
click 207 307
sleep 1.2
shot import-picker.png
expect_pixel "$OUT/import-picker.png" 51 115 240 128 32 20 "the picker shows the Pictures folder"
click 51 115
sleep 2.5
shot import-editor.png
expect_not_gallery "$OUT/import-editor.png" "the editor opened the import project"
expect_pixel "$OUT/import-editor.png" 207 320 240 128 32 20 "the picked picture is on the new canvas"
save_through_back_button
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
