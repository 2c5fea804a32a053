#!/usr/bin/env bash
# Without any display the program still starts and writes a screenshot of its first screen.
set -euo pipefail
BIN=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_require convert identify

rm -rf "$OUT"
mkdir -p "$OUT"
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --home "$HOME_DIR" --screenshot "$OUT/shot.png" --after 2
# One pixel per point: the default phone is 414 x 736 points.
expect_png "$OUT/shot.png" 414 736
# The first screen: the gallery, with its Templates button on the new-project tile.
expect_gallery "$OUT/shot.png" "gallery"
expect_pixel "$OUT/shot.png" $GALLERY_TEMPLATES_X $GALLERY_TEMPLATES_Y 12 114 190 14 "Templates button"
# The launch ran: the first-launch defaults are on disk.
compgen -G "$HOME_DIR/Library/Preferences/*" >/dev/null || { echo "FAIL: no preferences written"; exit 1; }

# Another device profile changes the picture's size; a bad one is refused.
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --home "$HOME_DIR" --device iPadSmallDevice --screenshot "$OUT/pad.png" --after 0.2
expect_png "$OUT/pad.png" 768 1024
if env -u DISPLAY "$BIN" --home "$HOME_DIR" --device NoSuchPhone --screenshot "$OUT/bad.png" --after 0 2>/dev/null; then
  echo "FAIL: an unknown device was accepted"
  exit 1
fi
[ ! -e "$OUT/bad.png" ] || { echo "FAIL: a screenshot was written for an unknown device"; exit 1; }
echo "headless screenshot: ok"
