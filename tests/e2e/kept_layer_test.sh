#!/usr/bin/env bash
# A layer whose picture cannot be read, in a real window under Xvfb: a project written by
# road_project has its red layer's picture made unreadable (mode 000; the program runs without
# the capabilities that would let root read it anyway). Opened from the first screen, the editor
# says that one layer could not be shown; a stroke is drawn and the project saved through the
# back button: layers.txt still lists the red layer behind the blue one, and its picture is the
# same file, unchanged. Opened again, the editor says so again.
# Usage: kept_layer_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"

"$MAKE_PROJECT" "$HOME_DIR" >"$OUT/project.txt"
PROJECT=$(awk '$1 == "project" { print $2 }' "$OUT/project.txt")
BLUE=$(awk '$1 == "layer" { print $2; exit }' "$OUT/project.txt")
RED=$(awk '$1 == "layer" && ++n == 2 { print $2 }' "$OUT/project.txt")
FOLDER="$HOME_DIR/Documents/drawings/$PROJECT"
PICTURE="$FOLDER/$RED.png"
[ -s "$PICTURE" ] || { echo "FAIL: the red layer's picture was not written"; exit 1; }
SUM=$(sha256sum <"$PICTURE")
INODE=$(stat -c %i "$PICTURE")
chmod 000 "$PICTURE"

# As root the program would read the file all the same: it runs without the two capabilities
# that bypass file permissions.
RUN="$BIN"
if [ "$(id -u)" = 0 ]; then
  e2e_require setpriv
  RUN="$OUT/quillmark-without-override"
  printf '#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search -- "%s" "$@"\n' "$BIN" >"$RUN"
  chmod +x "$RUN"
fi

layer_ids() { layers_txt_ids "$FOLDER/layers.txt"; }

# The editor's message: its white card in the middle, text on it, the grey OK button below.
kept_message() {
  probe "$1" 'light(85, 300) and light(330, 440) and near(120, 420, 114, 115, 117, 12) and dark(95, 350, 320, 385) > 100'
}
IDS_BEFORE=$(layer_ids)
case "$IDS_BEFORE" in "$BLUE $RED"*) ;; *) echo "FAIL: layers.txt lists '$IDS_BEFORE'"; exit 1 ;; esac

start_window "$RUN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery tile.png "the first screen" || exit 1
gallery_open_page "$WIN" 1
wait_for_screen message.png "the editor says a layer could not be shown" kept_message || exit 1
grep -q "Layer kept as it is, it could not be read: \"$RED\"" "$OUT/app.log" ||
  { echo "FAIL: the red layer was not the one kept"; exit 1; }
# Escape answers the message with its button; the canvas shows the blue layer, not the red one.
key Escape
wait_for_editor editor.png || exit 1
read -r _ _ BN < <(find_colour "$OUT/editor.png" 0 0 255)
[ "${BN:-0}" -gt 1000 ] || { echo "FAIL: the blue layer is not on the canvas"; exit 1; }
read -r _ _ RN < <(find_colour "$OUT/editor.png" 255 0 0) || true
[ "${RN:-0}" = 0 ] || { echo "FAIL: red shows on the canvas"; exit 1; }
echo "ok: the blue layer shows, the red one does not"

# One stroke over the empty top of the canvas, then Save.
drag 120 160 160 60
stroke_drawn() { differs "$1" "$OUT/editor.png" 300x120+60+120 200; }
wait_for_screen stroke.png "the stroke is drawn" stroke_drawn || exit 1
save_through_back_button || exit 1

# The red layer's record stays behind the blue one, under the new stroke's; its picture is the
# very file it was, unreadable as it was, with the same bytes.
IDS_AFTER=$(layer_ids)
[ "${IDS_AFTER#* }" = "$IDS_BEFORE" ] && [ "${IDS_AFTER%% *}" != "$BLUE" ] ||
  { echo "FAIL: layers.txt lists '$IDS_AFTER', expected a stroke, then '$IDS_BEFORE'"; exit 1; }
echo "ok: layers.txt lists the stroke, then the layers as before, the red one in its place"
[ -e "$PICTURE" ] || { echo "FAIL: the red layer's picture is gone"; exit 1; }
[ "$(stat -c %a "$PICTURE")" = 0 ] || { echo "FAIL: the picture's mode is now $(stat -c %a "$PICTURE")"; exit 1; }
[ "$(stat -c %i "$PICTURE")" = "$INODE" ] || echo "note: the picture was copied, not linked"
[ "$(sha256sum <"$PICTURE")" = "$SUM" ] || { echo "FAIL: the red layer's picture changed"; exit 1; }
echo "ok: the red layer's picture is kept as it was"

# Opened again: the same message.
gallery_open_page "$WIN" 1
wait_for_screen reopened.png "opened again, the editor says it again" kept_message || exit 1
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "kept layer test: ok"
