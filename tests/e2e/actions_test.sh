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

# ---- checks on the screen ----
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
# card_shown FILE: the status card (its light card with the dark mark and text) in the middle of
# the undimmed gallery: not the menu or a sheet or question, whose dimmed screen and dark
# buttons or text fill the same place.
card_shown() { saved_card "$1"; }
# page_again FILE: the project's page again, the status card gone (it takes the touches while
# it shows).
page_again() { ! card_shown "$1" && colour_at "$1" 150 340 51 102 204; }
# files_in DIR: how many files a folder holds.
files_in() { find "$1" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l; }
holds_files() { [ "$(files_in "$1")" -ge "$2" ]; }
wait_file_count() { wait_until "$1 holds $2 files" holds_files "$1" "$2"; }
logged() { grep -qF "$1" "$OUT/app.log"; }
wait_logged() { wait_until "the console says \"$1\"" logged "$1"; }

# ---- the home: one project, one picture in the Pictures folder, no print server ----
PROJECT=$("$MAKE_PROJECT" "$HOME_DIR" tint 3366CC | awk '$1 == "project" { print $2 }')
mkdir -p "$HOME_DIR/Pictures"
convert -size 600x900 xc:'#F08020' "$HOME_DIR/Pictures/beach.png"
export HOME="$HOME_DIR"
export CUPS_SERVER="$OUT/no-print-server.sock"
LIBRARY="$HOME_DIR/Pictures"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_screen tile.png "tile" colour_at $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190
projects() { find "$DRAWINGS" -mindepth 2 -maxdepth 2 -name layers.txt | wc -l; }

# ---- the tile's Photo button: each way of starting from one photo ----
PHOTO_X=207 PHOTO_Y=589
CHOICE_Y_LIVE_TEXT=359 CHOICE_Y_LIVE_BACKGROUND=411 CHOICE_Y_LIBRARY=463
from_photo() {
  local what=$1 y=$2 mode=$3
  click $PHOTO_X $PHOTO_Y
  wait_for_screen choices.png "choices" colour_at 120 $y 12 114 190
  click 207 "$y"
  # The picker lists the Pictures folder: its picture first.
  wait_for_screen picker-$what.png "picker-$what" colour_at 51 115 240 128 32 20
  click 51 115
  wait_for_screen editor-$what.png "editor-$what" colour_at 207 320 240 128 32 20
  not_gallery "$OUT/editor-$what.png"
  [ -z "$mode" ] || wait_logged "Project Mode Name: $mode"
  echo "ok: $what: a new project on the picked photo"
  # Left without saving.
  click 38 698
  wait_for_screen leave-$what.png "leave-$what" colour_at 120 411 255 209 16 30
  click 207 411
  wait_for_screen back-$what.png "back-$what" is_gallery
}
BEFORE=$(projects)
from_photo live-text $CHOICE_Y_LIVE_TEXT LiveTxt
from_photo live-background $CHOICE_Y_LIVE_BACKGROUND LiveBG
from_photo photo-library $CHOICE_Y_LIBRARY ""
[ "$(projects)" = "$BEFORE" ] || { echo "FAIL: a project left without saving was kept"; exit 1; }

# ---- the editor's colour panel: a colour, then Default ----
click $GALLERY_START_X $GALLERY_START_Y
wait_for_screen blank.png "blank" not_gallery
wait_for_screen blank.png "blank" colour_at 207 300 250 250 250 2
click 336 641
wait_for_screen colour-panel.png "colour-panel" colour_at 300 497 17 17 17 4
click 100 620
wait_for_screen coloured.png "coloured" not_colour_at 207 300 250 250 250 4
echo "ok: the map's colour is on the canvas ($(pixel "$OUT/coloured.png" 207 300))"
click 46 508
wait_for_screen default.png "default" colour_at 207 300 250 250 250 2
echo "ok: Default brought the canvas back to #fafafa"
click 392 508
wait_for_screen panel-closed.png "panel-closed" colour_at 300 497 250 250 250 2
click 38 698
wait_for_screen leave-blank.png "leave-blank" colour_at 120 411 255 209 16 30
click 207 411
wait_for_screen back-blank.png "back-blank" is_gallery

# ---- a project page's export menu ----
gallery_swipe "$WIN" left
wait_for_screen page.png "page" colour_at 310 560 51 102 204
open_export_menu() {
  click $GALLERY_EXPORT_X $GALLERY_EXPORT_Y
  # Its buttons in the menu's dark grey, Print sixth.
  wait_for_screen export-menu.png "export-menu" colour_at 120 498 68 68 68 6
}
open_export_menu
echo "ok: the export button opened \"Export to:\""
# Print, with no print server to answer: the failure shows.
watch_start
click 207 498
watch_for print-failed.png "the print failure's card" card_shown
watch_stop
wait_logged "FAILED! due to error in domain PrintErrorDomain with error code 1"
echo "ok: printing without a printer says so"
wait_for_screen page-again.png "the card went, the page shows again" page_again

# More: the share sheet; Save to Pictures asks for the photo library once, then saves.
open_export_menu
click 207 446
wait_for_screen more-sheet.png "more-sheet" colour_at 30 524 248 248 248 3
click 207 524
wait_for_screen permission.png "permission" permission_shown
watch_start
click 207 446
wait_file_count "$LIBRARY" 2
watch_for saved-more.png "the card saying it was saved" card_shown
watch_stop
echo "ok: More saved the picture to the photo library and said so"
identify -format '%w %h\n' "$(ls -t "$LIBRARY"/IMG_* | head -n1)" | grep -q '^1080 1920$' ||
  { echo "FAIL: the saved picture is not the project's 1080 x 1920"; exit 1; }
wait_for_screen page-again2.png "the card went, the page shows again" page_again

# The page's share button: the same confirmation.
click $GALLERY_SHARE_X $GALLERY_SHARE_Y
wait_for_screen share-sheet.png "share-sheet" colour_at 30 524 248 248 248 3
watch_start
click 207 524
wait_file_count "$LIBRARY" 3
watch_for saved-share.png "the card saying it was saved" card_shown
watch_stop
echo "ok: the share button's Save to Pictures saved and said so"
wait_for_screen page-again3.png "the card went, the page shows again" page_again

# ---- the editor's export menu: delete the project ----
click $GALLERY_PAGE_X $GALLERY_PAGE_Y
wait_for_screen project.png "project" not_gallery
click 375 698
# The menu's bar, with the delete button at its right.
wait_for_screen editor-menu.png "editor-menu" colour_at 10 504 17 17 17 4
click 388 504
wait_for_screen delete-question.png "delete-question" colour_at 120 377 255 209 16 30
[ -d "$DRAWINGS/$PROJECT" ] || { echo "FAIL: deleted before the answer"; exit 1; }
click 207 377
wait_for_screen deleted.png "deleted" is_gallery
gone() { [ ! -e "$DRAWINGS/$PROJECT" ]; }
wait_until "the project was deleted" gone
echo "ok: the editor's delete button deleted the project after asking"

kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "actions test: ok"
