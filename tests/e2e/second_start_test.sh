#!/usr/bin/env bash
# A second start on the home of a running program: it says, in a message box and on stderr, that
# the program already runs with this home, and ends with a failure once the box is closed. The
# first window keeps working: its stroke is saved. The second start makes and removes nothing in
# the home. With "lock-folder", a folder stands where earlier versions kept a lock file
# (Library/quillmark.lock), which let every start run without a lock: it changes nothing.
set -euo pipefail
BIN=$1
OUT=$2
MODE=${3:-}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
[ "$MODE" != lock-folder ] || mkdir -p "$HOME_DIR/Library/quillmark.lock"

start_display "$OUT"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery.png "the first screen" || exit 1
click $GALLERY_START_X $GALLERY_START_Y
wait_for_editor editor.png || exit 1
drag 120 200 150 120

listing() { (cd "$HOME_DIR" && find . -printf '%y %p\n' | sort); }
listing >"$OUT/before.txt"
SECOND=""
trap '{ [ -n "$SECOND" ] && kill "$SECOND" 2>/dev/null; } || true; e2e_cleanup' EXIT
"$BIN" --home "$HOME_DIR" >"$OUT/second.log" 2>&1 &
SECOND=$!
BOX=""
# The box is a top-level window of its own beside the program's (its title is a UTF-8 property,
# which a search by name does not read).
ROOT=$(xdotool search --maxdepth 0 '.*' 2>/dev/null | head -n1)
box_shows() {
  BOX=$(xdotool search --onlyvisible --maxdepth 1 '.*' 2>/dev/null | grep -vx -e "$WIN" -e "$ROOT" | head -n1 || true)
  [ -n "$BOX" ] || ! kill -0 "$SECOND" 2>/dev/null
}
wait_until "the second start's message box shows" box_shows || exit 1
[ -n "$BOX" ] || { echo "FAIL: the second start ended without a message box"; cat "$OUT/second.log"; exit 1; }
xwd -silent -root | convert xwd:- "$OUT/box.png"
grep -q "already running with the home $HOME_DIR" "$OUT/second.log" \
  || { echo "FAIL: the second start did not say why"; cat "$OUT/second.log"; exit 1; }
echo "ok: the second start says: $(cat "$OUT/second.log")"

# The box's button closes it, and the second start ends with a failure.
xdotool windowfocus --sync "$BOX" 2>/dev/null || true
xdotool key --window "$BOX" Return
second_ended() { ! kill -0 "$SECOND" 2>/dev/null; }
wait_until "the second start ends" second_ended || exit 1
status=0
wait "$SECOND" || status=$?
[ "$status" != 0 ] || { echo "FAIL: the second start ended with success"; exit 1; }
echo "ok: the second start ended with status $status"
listing >"$OUT/after.txt"
diff "$OUT/before.txt" "$OUT/after.txt" || { echo "FAIL: the home changed"; exit 1; }
echo "ok: the home holds what it held before the second start"

# The first window still works: its stroke is saved.
kill -0 "$APP" 2>/dev/null || { echo "FAIL: the first program ended"; cat "$OUT/app.log"; exit 1; }
save_through_back_button || exit 1
ls "$HOME_DIR"/Documents/drawings/*/layers.txt >/dev/null 2>&1 || { echo "FAIL: no project was saved"; exit 1; }
echo "ok: the first window saved its project"
