#!/usr/bin/env bash
# The gallery's moving background in a real window under Xvfb: the picture moves, is never
# black, and what it costs is printed (share of one core over 5 s, and pictures shown).
# Usage: video_test.sh VIDEO_WINDOW OUTDIR
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
for tool in Xvfb xdotool xwd convert identify; do
  command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
done
rm -rf "$OUT"
mkdir -p "$OUT"
XPID=""
APP=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  true
}
trap cleanup EXIT
start_display "$OUT" 97

# No sound card here: the video must play silently all the same.
"$BIN" 9 >"$OUT/app.log" 2>&1 &
APP=$!
WIN=""
for ((i = 0; i < 150; i++)); do
  WIN=$(xdotool search --onlyvisible --name '^Quillmark video$' 2>/dev/null | head -n1 || true)
  [ -n "$WIN" ] && break
  kill -0 "$APP" 2>/dev/null || { echo "FAIL: video_window exited"; cat "$OUT/app.log"; exit 1; }
  sleep 0.2
done
[ -n "$WIN" ] || { echo "FAIL: no window"; exit 1; }
sleep 1

shot() { xwd -silent -id "$WIN" | convert xwd:- "$OUT/$1"; }
shot a.png
sleep 0.4
shot b.png
expect_png "$OUT/a.png" 414 736
# Never black: the clip's darkest corner is still well above black.
for f in a.png b.png; do
  for xy in "207 368" "20 20" "400 720"; do
    expect_not_pixel "$OUT/$f" ${xy% *} ${xy#* } 0 0 0 12 "video shows in $f at $xy"
  done
done
diff=$(compare -metric AE -fuzz 3% "$OUT/a.png" "$OUT/b.png" /dev/null 2>&1 || true)
echo "pixels changed in 0.4 s: $diff"
[ "${diff%%.*}" -gt 5000 ] || { echo "FAIL: the picture does not move"; exit 1; }

CPU=$(cpu_percent "$APP" 5)
echo "background video CPU: ${CPU}% of one core over 5 s"
echo "$CPU" >"$OUT/cpu.txt"
wait "$APP"
APP=""
cat "$OUT/app.log"
# About 9 s at 24 pictures a second; a stalled player shows far fewer.
pictures=$(awk '/^pictures/ {print $2}' "$OUT/app.log")
[ "${pictures:-0}" -gt 150 ] || { echo "FAIL: only ${pictures:-0} pictures in 9 s"; exit 1; }
# A generous bound: the figure is printed; a spinning loop shows as most of a core.
awk -v c="$CPU" 'BEGIN { exit !(c < 50) }' || { echo "FAIL: the background video keeps the processor busy"; exit 1; }
echo "video test: ok"
