#!/usr/bin/env bash
# The program started on a home holding every hostile file (preferences with a key holding
# U+0000, layer lists of 40,000 references and 10,000 records, identifiers that are not text,
# pictures that claim 32768 x 2048 or hold 8192 x 8192, text states of huge numbers, identifiers
# that name each other's files, a layer list sharing one record of 8,000 keys): it shows its first
# screen with every project listed, within a few hundred megabytes, and keeps the unreadable
# preferences aside. The home also holds a user's own files named like the program's (tmp/,
# Documents/video.mov, VoiceOver.aif, drawings/Holiday_tmp): its launch clean-up keeps them all.
# Usage: hostile_home_test.sh QUILLMARK HOSTILE_HOME OUTDIR
set -euo pipefail
BIN=$1
MAKE_HOME=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_require convert identify python3

rm -rf "$OUT"
mkdir -p "$OUT"
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
"$MAKE_HOME" "$HOME_DIR" >"$OUT/projects.txt"

# Runs the program headless and reports its peak resident memory (kB) and wall time.
python3 - "$BIN" "$HOME_DIR" "$OUT/shot.png" >"$OUT/usage.txt" <<'PY'
import os, resource, subprocess, sys, time
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
start = time.monotonic()
code = subprocess.run([sys.argv[1], "--home", sys.argv[2], "--screenshot", sys.argv[3], "--after", "2"], env=env).returncode
print(code, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, round(time.monotonic() - start, 2))
PY
read -r code rss seconds <"$OUT/usage.txt"
echo "quillmark on the hostile home: exit $code, peak ${rss} kB resident, ${seconds} s (2 s of it waiting for the screenshot)"
[ "$code" = 0 ] || { echo "FAIL: quillmark exited with $code"; exit 1; }
(( rss < 400 * 1024 )) || { echo "FAIL: quillmark used ${rss} kB"; exit 1; }

expect_png "$OUT/shot.png" 414 736
expect_gallery "$OUT/shot.png" "the gallery"
expect_pixel "$OUT/shot.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button"
# Projects are listed: the tile shows its "swipe left for saved projects" hint (white letters).
LETTERS=$(convert "$OUT/shot.png" -crop 300x24+57+533 -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(d), 3) if min(d[i], d[i + 1], d[i + 2]) > 200))')
[ "$LETTERS" -gt 100 ] || { echo "FAIL: no swipe hint, so no project was listed ($LETTERS light pixels)"; exit 1; }
echo "ok: the swipe hint shows ($LETTERS light pixels): projects are listed"
[ -s "$HOME_DIR/Library/Preferences/quillmark.plist.unreadable" ] || { echo "FAIL: the unreadable preferences were not kept aside"; exit 1; }
[ -s "$HOME_DIR/Library/Preferences/quillmark.plist" ] || { echo "FAIL: no fresh preferences were written"; exit 1; }
# The user's own files: each still there, as it was (each holds its own path).
while read -r kind path; do
  [ "$kind" = user ] || continue
  [ "$(cat "$HOME_DIR/$path" 2>/dev/null)" = "$path" ] || { echo "FAIL: the user's $path was removed or changed"; exit 1; }
done <"$OUT/projects.txt"
echo "ok: the user's files in tmp/, Documents/ and drawings/ are all kept"
[ -f "$HOME_DIR/tmp/quillmark/.quillmark-owned" ] || { echo "FAIL: the program's temporary folder is not its own"; exit 1; }
echo "hostile home: ok"
