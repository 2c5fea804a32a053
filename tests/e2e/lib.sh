# Helpers for the end-to-end scripts.

# The colour of one pixel of a PNG as "R G B" (0-255).
pixel() {
  convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:
}

# expect_pixel FILE X Y R G B [TOLERANCE] WHAT
expect_pixel() {
  local file=$1 x=$2 y=$3 r=$4 g=$5 b=$6 tol=$7 what=$8
  local got
  got=$(pixel "$file" "$x" "$y")
  read -r gr gg gb <<<"$got"
  if (( ${gr#-} - r > tol || r - gr > tol || gg - g > tol || g - gg > tol || gb - b > tol || b - gb > tol )); then
    echo "FAIL: $what: pixel ($x,$y) of $file is $got, expected $r $g $b (±$tol)"
    return 1
  fi
  echo "ok: $what: pixel ($x,$y) = $got"
}

# expect_png FILE WIDTH HEIGHT
expect_png() {
  local file=$1 w=$2 h=$3
  [ -s "$file" ] || { echo "FAIL: $file was not written"; return 1; }
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "FAIL: $file is not a PNG"; return 1; }
  local size
  size=$(identify -format '%w %h' "$file")
  [ "$size" = "$w $h" ] || { echo "FAIL: $file is $size, expected $w $h"; return 1; }
  echo "ok: $file is a $w x $h PNG"
}

# expect_not_pixel FILE X Y R G B TOLERANCE WHAT: the pixel is no longer that colour.
expect_not_pixel() {
  local file=$1 x=$2 y=$3 r=$4 g=$5 b=$6 tol=$7 what=$8
  local got
  got=$(pixel "$file" "$x" "$y")
  read -r gr gg gb <<<"$got"
  if (( gr - r <= tol && r - gr <= tol && gg - g <= tol && g - gg <= tol && gb - b <= tol && b - gb <= tol )); then
    echo "FAIL: $what: pixel ($x,$y) of $file is still $got"
    return 1
  fi
  echo "ok: $what: pixel ($x,$y) = $got"
}

# start_xvfb LOGDIR OFFSET: starts Xvfb on a free display (searched from a number derived from
# our pid plus OFFSET, so scripts running at once pick apart), exports DISPLAY and sets XPID.
# A display taken by someone else between the look and the start is skipped.
start_xvfb() {
  local log=$1 offset=$2 n i
  for ((n = 100 + ($$ + offset) % 400; n < 1000; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$log/xvfb.log" 2>&1 &
    XPID=$!
    export DISPLAY=":$n"
    unset WAYLAND_DISPLAY QUILLMARK_SCALE GDK_SCALE
    for ((i = 0; i < 100; i++)); do
      kill -0 "$XPID" 2>/dev/null || break
      xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    kill "$XPID" 2>/dev/null || true
    wait "$XPID" 2>/dev/null || true
    XPID=""
  done
  echo "FAIL: Xvfb did not start"
  cat "$log/xvfb.log"
  return 1
}

# cpu_percent PID SECONDS: the share of one core the process used over the next SECONDS.
cpu_percent() {
  local pid=$1 secs=$2 t0 t1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$secs"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$secs" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}
