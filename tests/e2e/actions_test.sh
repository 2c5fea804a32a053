#!/usr/bin/env bash
# The actions reached from the gallery's tile and project pages and from the editor's panels,
# in a real window under Xvfb, by clicks only, each waited for on the screen or in the files:
# - the tile's Photo button: Live Text, Live Background and Photo Library each pick the photo of
#   the Pictures folder and open a new project on it;
# - the editor's colour panel: a colour on the map, then Default brings the canvas back to
#   #fafafa;
# - a project page's export button: the "Export to:" menu; Print without a printer says so;
#   More's share sheet and the page's share button save the picture to the photo library and
#   say so;
# - the editor's export menu: its delete button asks "Deleting Drawing", then deletes the project.
# Usage: actions_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
DRAWINGS="$HOME_DIR/Documents/drawings"
start_display "$OUT"

# ---- waiting on the screen ----
# wait_for NAME SECONDS TEST ARGS...: screenshots NAME until `TEST FILE ARGS...` holds.
wait_for() {
  local name=$1 secs=$2 i
  shift 2
  for ((i = 0; i < secs * 5; i++)); do
    shot "$name"
    if "$1" "$OUT/$name" "${@:2}"; then return 0; fi
    sleep 0.2
  done
  echo "FAIL: waited ${secs}s for $* ($name)"
  return 1
}
# colour_at FILE X Y R G B [TOLERANCE]: the pixel has that colour.
colour_at() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  local t=${7:-16}
  (( r - $4 <= t && $4 - r <= t && g - $5 <= t && $5 - g <= t && b - $6 <= t && $6 - b <= t ))
}
not_colour_at() { ! colour_at "$@"; }
not_gallery() { ! is_gallery "$1"; }
# permission_shown FILE: the photo library's question, a narrower card than the share sheet's.
permission_shown() { colour_at "$1" 120 380 248 248 248 3 && not_colour_at "$1" 30 380 248 248 248 3; }
# card_shown FILE: the status card (its mark and text) in the middle of the screen.
card_shown() { [ "$(dark_pixels "$1" 120 330 294 450)" -gt 150 ]; }
# files_in DIR: how many files a folder holds.
files_in() { find "$1" -maxdepth 1 -type f 2>/dev/null | wc -l; }
wait_file_count() {
  local dir=$1 n=$2 secs=$3 i
  for ((i = 0; i < secs * 5; i++)); do
    [ "$(files_in "$dir")" -ge "$n" ] && return 0
    sleep 0.2
  done
  echo "FAIL: $dir holds $(files_in "$dir") files, expected $n"
  return 1
}
logged() { grep -qF "$1" "$OUT/app.log"; }
wait_logged() {
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    logged "$1" && return 0
    sleep 0.2
  done
  echo "FAIL: the console never said \"$1\""
  return 1
}

# ---- the home: one project, one picture in the Pictures folder, no print server ----
PROJECT=$("$MAKE_PROJECT" "$HOME_DIR" tint 3366CC | awk '$1 == "project" { print $2 }')
mkdir -p "$HOME_DIR/Pictures"
convert -size 600x900 xc:'#F08020' "$HOME_DIR/Pictures/beach.png"
export HOME="$HOME_DIR"
export CUPS_SERVER="$OUT/no-print-server.sock"
LIBRARY="$HOME_DIR/Pictures"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for tile.png 15 colour_at $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190
projects() { find "$DRAWINGS" -mindepth 2 -maxdepth 2 -name layers.txt | wc -l; }

# ---- the tile's Photo button: each way of starting from one photo ----
PHOTO_X=207 PHOTO_Y=589
CHOICE_Y_LIVE_TEXT=359 CHOICE_Y_LIVE_BACKGROUND=411 CHOICE_Y_LIBRARY=463
from_photo() {
  local what=$1 y=$2 mode=$3
  click $PHOTO_X $PHOTO_Y
  wait_for choices.png 10 colour_at 120 $y 12 114 190
  click 207 "$y"
  # The picker lists the Pictures folder: its picture first.
  wait_for picker-$what.png 15 colour_at 51 115 240 128 32 20
  click 51 115
  wait_for editor-$what.png 15 colour_at 207 320 240 128 32 20
  not_gallery "$OUT/editor-$what.png"
  [ -z "$mode" ] || wait_logged "Project Mode Name: $mode" 5
  echo "ok: $what: a new project on the picked photo"
  # Left without saving.
  click 38 698
  wait_for leave-$what.png 10 colour_at 120 411 255 209 16 30
  click 207 411
  wait_for back-$what.png 15 is_gallery
}
BEFORE=$(projects)
from_photo live-text $CHOICE_Y_LIVE_TEXT LiveTxt
from_photo live-background $CHOICE_Y_LIVE_BACKGROUND LiveBG
from_photo photo-library $CHOICE_Y_LIBRARY ""
[ "$(projects)" = "$BEFORE" ] || { echo "FAIL: a project left without saving was kept"; exit 1; }

# ---- the editor's colour panel: a colour, then Default ----
click $GALLERY_START_X $GALLERY_START_Y
wait_for blank.png 15 not_gallery
wait_for blank.png 5 colour_at 207 300 250 250 250 2
click 336 641
wait_for colour-panel.png 10 colour_at 300 497 17 17 17 4
click 100 620
wait_for coloured.png 10 not_colour_at 207 300 250 250 250 4
echo "ok: the map's colour is on the canvas ($(pixel "$OUT/coloured.png" 207 300))"
click 46 508
wait_for default.png 10 colour_at 207 300 250 250 250 2
echo "ok: Default brought the canvas back to #fafafa"
click 392 508
wait_for panel-closed.png 10 colour_at 300 497 250 250 250 2
click 38 698
wait_for leave-blank.png 10 colour_at 120 411 255 209 16 30
click 207 411
wait_for back-blank.png 15 is_gallery

# ---- a project page's export menu ----
gallery_swipe "$WIN" left
wait_for page.png 10 colour_at 310 560 51 102 204
open_export_menu() {
  click $GALLERY_EXPORT_X $GALLERY_EXPORT_Y
  # Its buttons in the menu's dark grey, Print sixth.
  wait_for export-menu.png 10 colour_at 120 498 68 68 68 6
}
open_export_menu
echo "ok: the export button opened \"Export to:\""
# Print, with no print server to answer: the failure shows.
click 207 498
wait_for print-failed.png 15 card_shown
wait_logged "FAILED! due to error in domain PrintErrorDomain with error code 1" 5
echo "ok: printing without a printer says so"
wait_for page-again.png 15 colour_at 150 340 51 102 204

# More: the share sheet; Save to Pictures asks for the photo library once, then saves.
open_export_menu
click 207 446
wait_for more-sheet.png 10 colour_at 30 524 248 248 248 3
click 207 524
wait_for permission.png 10 permission_shown
click 207 446
wait_file_count "$LIBRARY" 2 15
wait_for saved-more.png 10 card_shown
echo "ok: More saved the picture to the photo library and said so"
identify -format '%w %h\n' "$(ls -t "$LIBRARY"/IMG_* | head -n1)" | grep -q '^1080 1920$' ||
  { echo "FAIL: the saved picture is not the project's 1080 x 1920"; exit 1; }
wait_for page-again2.png 15 colour_at 150 340 51 102 204

# The page's share button: the same confirmation.
click $GALLERY_SHARE_X $GALLERY_SHARE_Y
wait_for share-sheet.png 10 colour_at 30 524 248 248 248 3
click 207 524
wait_file_count "$LIBRARY" 3 15
wait_for saved-share.png 10 card_shown
echo "ok: the share button's Save to Pictures saved and said so"
wait_for page-again3.png 15 colour_at 150 340 51 102 204

# ---- the editor's export menu: delete the project ----
click $GALLERY_PAGE_X $GALLERY_PAGE_Y
wait_for project.png 15 not_gallery
click 375 698
# The menu's bar, with the delete button at its right.
wait_for editor-menu.png 10 colour_at 10 504 17 17 17 4
click 388 504
wait_for delete-question.png 10 colour_at 120 377 255 209 16 30
[ -d "$DRAWINGS/$PROJECT" ] || { echo "FAIL: deleted before the answer"; exit 1; }
click 207 377
wait_for deleted.png 15 is_gallery
for ((i = 0; i < 50; i++)); do
  [ -e "$DRAWINGS/$PROJECT" ] || break
  sleep 0.2
done
[ ! -e "$DRAWINGS/$PROJECT" ] || { echo "FAIL: the project is still there"; exit 1; }
echo "ok: the editor's delete button deleted the project after asking"

kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "actions test: ok"
