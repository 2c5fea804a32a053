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

# start_display OUT [OFFSET]: an Xvfb display of our own, exported as DISPLAY; its pid in XPID.
# Xvfb picks the first free display number itself and reports it (-displayfd), so scripts started
# together never share one. OFFSET is accepted for older callers and not needed. Fails when the
# display does not come up.
start_display() {
  local out=$1 n
  DISP=""
  : >"$out/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  XPID=$!
  for ((n = 0; n < 100; n++)); do
    DISP=$(head -n1 "$out/display" 2>/dev/null || true)
    [ -n "$DISP" ] && break
    kill -0 "$XPID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$DISP" ] || { echo "FAIL: Xvfb did not start"; cat "$out/xvfb.log"; return 1; }
  export DISPLAY=":$DISP"
  unset WAYLAND_DISPLAY QUILLMARK_SCALE GDK_SCALE
  for ((n = 0; n < 100; n++)); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL: Xvfb did not start"
  cat "$out/xvfb.log"
  return 1
}

# start_window BIN HOME LOG: the program in its 414x736 window; its pid in APP, window in WIN.
start_window() {
  local bin=$1 home=$2 log=$3 i
  "$bin" --home "$home" >>"$log" 2>&1 &
  APP=$!
  WIN=""
  for ((i = 0; i < 150; i++)); do
    WIN=$(xdotool search --onlyvisible --name '^Quillmark$' 2>/dev/null | head -n1 || true)
    [ -n "$WIN" ] && break
    kill -0 "$APP" 2>/dev/null || { echo "FAIL: quillmark exited"; cat "$log"; return 1; }
    sleep 0.2
  done
  [ -n "$WIN" ] || { echo "FAIL: no window"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  [ "$WIDTH" = 414 ] && [ "$HEIGHT" = 736 ] || { echo "FAIL: window is ${WIDTH}x${HEIGHT}, expected 414x736"; return 1; }
}

# dark_pixels FILE X0 Y0 X1 Y1: how many pixels of the box are dark (each channel below 110).
dark_pixels() {
  convert "$1" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(d), 3) if max(d[i], d[i + 1], d[i + 2]) < 110))'
}

# cpu_percent PID SECONDS: the share of one core the process used over the next SECONDS.
cpu_percent() {
  local pid=$1 secs=$2 t0 t1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$secs"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$secs" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

# e2e_setup OUT: what every window test starts with. Skips (77) when a tool is missing; makes
# OUT afresh and a home folder in HOME_DIR; the program (APP) and the display (XPID) are
# stopped and the home removed on exit; shot NAME and click X Y act on the window WIN.
e2e_setup() {
  local tool
  for tool in Xvfb xdotool xwd convert identify compare python3; do
    command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
  done
  E2E_OUT=$1
  rm -rf "$E2E_OUT"
  mkdir -p "$E2E_OUT"
  HOME_DIR=$(mktemp -d)
  XPID=""
  APP=""
  WIN=""
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  rm -rf "$HOME_DIR"
  true
}
shot() { xwd -silent -id "$WIN" | convert xwd:- "$E2E_OUT/$1"; }
click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; }

# ---- the projects gallery (the first screen), in the 414x736 phone window ----
# Its tile page: the start button over the new-project card, and the Templates button under it.
GALLERY_START_X=207 GALLERY_START_Y=452
GALLERY_TEMPLATES_X=50 GALLERY_TEMPLATES_Y=589
# The picture of a project page, and its share, export and delete buttons.
GALLERY_PAGE_X=207 GALLERY_PAGE_Y=368
GALLERY_SHARE_X=137 GALLERY_SHARE_Y=638
GALLERY_EXPORT_X=207 GALLERY_EXPORT_Y=638
GALLERY_DELETE_X=277 GALLERY_DELETE_Y=638

# is_gallery FILE: the gallery is on screen (any page): its white settings gear in the top
# corner over the dark top edge of its background.
is_gallery() {
  local r g b r2 g2 b2
  read -r r g b <<<"$(pixel "$1" 380 45)"
  read -r r2 g2 b2 <<<"$(pixel "$1" 10 10)"
  (( r > 225 && g > 225 && b > 225 && r2 < 80 && g2 < 80 && b2 < 90 ))
}
expect_gallery() {
  is_gallery "$1" || { echo "FAIL: $2: the gallery is not on screen in $1"; return 1; }
  echo "ok: $2: the gallery is on screen"
}
expect_not_gallery() {
  ! is_gallery "$1" || { echo "FAIL: $2: the gallery is still on screen in $1"; return 1; }
  echo "ok: $2: the gallery gave way"
}

# gallery_swipe WIN left|right: one page, by a slow drag across the middle (a fast one throws
# the row further).
gallery_swipe() {
  local win=$1 dir=$2 x i step=-10
  [ "$dir" = right ] && step=10
  x=$((207 - 10 * step))
  xdotool mousemove --window "$win" "$x" 300 mousedown 1
  for ((i = 1; i <= 20; i++)); do
    xdotool mousemove --window "$win" $((x + i * step)) 300
    sleep 0.025
  done
  sleep 0.05
  xdotool mouseup 1
  sleep 0.5
}

# gallery_open_page WIN N: from the tile, swipes to page N and clicks its picture; the editor
# comes a second later.
gallery_open_page() {
  local win=$1 n=$2 i
  for ((i = 0; i < n; i++)); do gallery_swipe "$win" left; done
  xdotool mousemove --window "$win" "$GALLERY_PAGE_X" "$GALLERY_PAGE_Y" click 1
}

# open_from_first_screen: the only project, on the gallery's page next to the tile, opens in
# the editor (screenshot editor.png).
open_from_first_screen() {
  gallery_open_page "$WIN" 1
  sleep 1.5
  wait_for_editor editor.png
  expect_not_gallery "$E2E_OUT/editor.png" "the editor replaced the first screen"
}

# wait_for_editor FILE: the editor comes a second after a page is opened, later on a busy
# machine: waits up to 6 s for the gallery to give way, a moment for the editor to settle, and
# takes the screenshot FILE.
wait_for_editor() {
  local i
  for ((i = 0; i < 20; i++)); do
    shot "$1"
    is_gallery "$E2E_OUT/$1" || break
    sleep 0.3
  done
  sleep 0.5
  shot "$1"
}

# save_through_back_button: leaves the editor with Save from the back button's "Canceling
# Changes" dialog and waits for the gallery's "Project saved" card (saved.png): its dark mark
# and text over the project's white page.
save_through_back_button() {
  local i
  click 38 698
  sleep 1
  shot dialog.png
  expect_pixel "$E2E_OUT/dialog.png" 120 359 255 209 16 30 "the dialog's Save button" || return 1
  click 207 359
  for ((i = 0; i < 40; i++)); do
    sleep 0.2
    shot saved.png
    if is_gallery "$E2E_OUT/saved.png" && [ "$(dark_pixels "$E2E_OUT/saved.png" 120 330 294 450)" -gt 150 ]; then
      echo "ok: \"Project saved\" shown on the first screen"
      return 0
    fi
  done
  echo "FAIL: no \"Project saved\" card on the first screen"
  return 1
}

# drag X Y DX DY: the button held from (X, Y), ten moves by (DX, DY) in all, released.
drag() {
  local x=$1 y=$2 dx=$3 dy=$4 i
  xdotool mousemove --window "$WIN" "$x" "$y" mousedown 1
  sleep 0.1
  for ((i = 1; i <= 10; i++)); do
    xdotool mousemove --window "$WIN" $((x + dx * i / 10)) $((y + dy * i / 10))
    sleep 0.03
  done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.8
}

# find_colour FILE R G B [TOLERANCE]: where a colour is in a screenshot, as "centre-x centre-y
# pixel-count" of the pixels within TOLERANCE (40) of it in each channel; nothing when none.
find_colour() {
  local file=$1 r=$2 g=$3 b=$4 tol=${5:-40}
  local size
  size=$(identify -format '%w %h' "$file")
  convert "$file" -depth 8 rgb:- | python3 -c '
import sys
w, h = map(int, sys.argv[1].split())
r, g, b, t = map(int, sys.argv[2:6])
data = sys.stdin.buffer.read()
n = sx = sy = 0
for i in range(0, w * h * 3, 3):
    if abs(data[i] - r) <= t and abs(data[i + 1] - g) <= t and abs(data[i + 2] - b) <= t:
        p = i // 3
        n += 1; sx += p % w; sy += p // w
if n:
    print(round(sx / n), round(sy / n), n)
' "$size" "$r" "$g" "$b" "$tol"
}

# near A B TOLERANCE: whether two numbers are that close.
near() { (( $1 - $2 <= $3 && $2 - $1 <= $3 )); }

# close_window WIN: what a window manager's close button does: asks the window to close
# (WM_DELETE_WINDOW), through libX11 with ctypes.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[1])
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
EOF
}

# wait_shown SECONDS FILE WHAT TEST...: screenshots FILE (in $OUT) until TEST succeeds on it, for
# up to SECONDS.
wait_shown() {
  local secs=$1 file=$2 what=$3 i
  shift 3
  for ((i = 0; i < secs * 5; i++)); do
    shot "$file"
    if "$@" "$OUT/$file"; then
      echo "ok: $what"
      return 0
    fi
    sleep 0.2
  done
  echo "FAIL: $what (see $OUT/$file)"
  return 1
}
