#!/usr/bin/env bash
# "Don't Allow" to the photo library's question, and the way back, in a real window under Xvfb by
# clicks: a saved project opened, the export menu opened (the question shows), "Don't Allow";
# Library then says the picture cannot be saved, twice, without asking again; the program is
# closed and started again: the export menu asks again, "Allow", and Library saves the picture.
# Usage: photo_permission_test.sh QUILLMARK ROAD_PROJECT OUTDIR
set -euo pipefail
BIN=$1
MAKE_PROJECT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_setup "$OUT"
PICTURES="$HOME_DIR/Pictures"
count_pictures() { find "$PICTURES" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l; }
refusals() { grep -c "Image Can not be saved" "$OUT/app.log" || true; }

start_display "$OUT"
"$MAKE_PROJECT" "$HOME_DIR" >"$OUT/project.txt"
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery.png "the first screen" || exit 1
open_from_first_screen || exit 1

# The export menu; once it has slid in, the question: a light card over the dimmed canvas.
asked() { probe "$1" 'p(207, 300)[0] > 240 and 120 < p(120, 250)[0] < 180'; }
not_asked() { probe "$1" 'p(120, 250)[0] > 235'; }
click 376 698
wait_for_screen asked.png "the photo library asks" asked || exit 1
[ "$(count_pictures)" = 0 ] || { echo "FAIL: a picture was saved before any export"; exit 1; }
click 207 402   # Don't Allow
wait_for_screen refused.png "the question closed" not_asked || exit 1

# Library: refused, with the message; and again, without the question.
card() { dark_over "$1" 110 320 300 410 40; }
no_card() { dark_under "$1" 110 320 300 410 10; }
for n in 1 2; do
  watch_start
  click 379 652
  watch_for library-$n.png "Library $n: the refusal's card" card || exit 1
  watch_stop
  refused_n() { (($(refusals) >= n)); }
  wait_until "Library $n: \"Image Cannot be saved\"" refused_n || { cat "$OUT/app.log"; exit 1; }
  wait_for_screen library-$n-gone.png "the card went by itself" no_card || exit 1
  not_asked "$OUT/library-$n-gone.png" || { echo "FAIL: asked again in the same run"; exit 1; }
done
[ "$(count_pictures)" = 0 ] || { echo "FAIL: a picture was saved after \"Don't Allow\""; exit 1; }
echo "ok: refused twice in this run, without asking again"

# The program closed and started again: the question comes back; "Allow", and Library saves.
kill "$APP"
wait "$APP" 2>/dev/null || true
start_window "$BIN" "$HOME_DIR" "$OUT/app.log"
wait_for_gallery gallery-again.png "the first screen after the restart" || exit 1
open_from_first_screen || exit 1
click 376 698
wait_for_screen asked-again.png "after the restart the photo library asks again" asked || exit 1
click 207 446   # Allow
wait_for_screen allowed.png "the question closed" not_asked || exit 1
click 379 652
has_picture() { [ "$(count_pictures)" -ge 1 ]; }
wait_until "a picture appeared in $PICTURES" has_picture || { ls -la "$HOME_DIR"; cat "$OUT/app.log"; exit 1; }
echo "ok: allowed after the restart, the picture was saved"
kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$OUT/app.log"; exit 1; }
echo "photo permission test: ok"
