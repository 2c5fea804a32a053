#!/usr/bin/env bash
# A project of many large pictures, in a real window under Xvfb: each layer's picture (written by
# road_project) has far more pixels than the layer's share of the picture budget, so that every
# one decodes reduced and the whole open takes seconds. While it runs the window answers: Back,
# clicked as soon as the editor shows, brings the gallery back within a deadline; opened again,
# the window's close button ends the program within a deadline, with status 0.
# Usage: large_open_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
start_display "$OUT"

# How long, from the click, the window may take to answer: what a user waits at most, with room
# for a busy machine and for the screenshots that see it.
ANSWER_MS=${ANSWER_MS:-3000}
LAYERS=${LAYERS:-48}
"$MAKE_PROJECT" "$HOME_DIR" large "$LAYERS" 8000 >"$OUT/project.txt"
PROJECT=$(awk '$1 == "project" { print $2 }' "$OUT/project.txt")
[ -n "$PROJECT" ] || { echo "FAIL: the project was not written"; exit 1; }

# answered_within WHAT CLICKED_MS CHECK [ARGS...]: CHECK holds within ANSWER_MS of the click (the
# moment the tool that sent it returned); the time counted is up to the end of the check that
# saw it.
answered_within() {
  local what=$1 clicked=$2 took
  shift 2
  wait_until "$what" "$@" || return 1
  took=$(($(e2e_now_ms) - clicked))
  echo "  $what: ${took} ms after the click"
  ((took <= ANSWER_MS)) || { echo "FAIL: $what took ${took} ms, more than ${ANSWER_MS} ms"; return 1; }
  echo "ok: $what"
}
# The editor shows (its first frame); the pictures behind the front one are still loading.
editor_shows() { on_screen "$1" is_editor; }

start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery.png "the first screen" || exit 1

# Back while the pictures load.
gallery_open_page "$WIN" 1
wait_until "the editor shows" editor_shows editor.png || exit 1
echo "ok: the editor shows"
click 38 698
CLICKED=$(e2e_now_ms)
answered_within "Back brought the gallery back" "$CLICKED" on_screen back.png is_gallery || exit 1
# What had been put in when the editor left (each picture is logged as reduced).
echo "  pictures in by then: $(grep -c "Layer picture reduced" "$OUT/app.log" || true) of $LAYERS"
wait_until "the editor was let go" grep -q "Old Views released" "$OUT/app.log" || exit 1

# The window's close button while they load: the program ends, with status 0.
wait_for_still back.png "the gallery came to rest" "$GALLERY_ROW_BAND" || exit 1
xdotool mousemove --window "$WIN" "$GALLERY_PAGE_X" "$GALLERY_PAGE_Y" click 1
wait_until "the editor shows again" editor_shows editor2.png || exit 1
ended() { ! kill -0 "$APP" 2>/dev/null; }
close_window "$WIN"
CLICKED=$(e2e_now_ms)
answered_within "the program ended on the close button" "$CLICKED" ended || exit 1
STATUS=0
wait "$APP" || STATUS=$?
APP=""
[ "$STATUS" = 0 ] || { echo "FAIL: the program ended with status $STATUS"; tail -n 20 "$OUT/app.log"; exit 1; }
echo "ok: the program ended with status 0"
echo "large open test: ok"
