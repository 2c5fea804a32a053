#!/usr/bin/env bash
# The screenshot comparisons of lib.sh on pictures made here: a missing or unreadable
# screenshot is neither the same as another nor different from it.
set -uo pipefail
OUT=$1
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh"
e2e_require convert compare

rm -rf "$OUT"
mkdir -p "$OUT"
convert -size 40x30 xc:'#336699' "$OUT/a.png"
cp "$OUT/a.png" "$OUT/same.png"
convert "$OUT/a.png" -fill white -draw 'rectangle 0,0 9,9' "$OUT/b.png"
echo "not a picture" >"$OUT/broken.png"
BOX=40x30+0+0
fail=0
expect() {
  local want=$1
  shift
  if "$@"; then got=true; else got=false; fi
  [ "$got" = "$want" ] || { echo "FAIL: $* is $got"; fail=1; }
}
expect true same_as "$OUT/a.png" "$OUT/same.png" $BOX 0
expect false differs "$OUT/a.png" "$OUT/same.png" $BOX 0
expect true differs "$OUT/a.png" "$OUT/b.png" $BOX 99
expect false differs "$OUT/a.png" "$OUT/b.png" $BOX 100
expect true same_as "$OUT/a.png" "$OUT/b.png" $BOX 100
expect false same_as "$OUT/a.png" "$OUT/b.png" $BOX 99
for bad in "$OUT/missing.png" "$OUT/broken.png"; do
  expect false same_as "$bad" "$OUT/a.png" $BOX 1000
  expect false same_as "$OUT/a.png" "$bad" $BOX 1000
  expect false differs "$bad" "$OUT/b.png" $BOX 0
  expect false differs "$OUT/b.png" "$bad" $BOX 0
done
((fail == 0)) && echo "ok: screenshot comparisons"
exit $fail
