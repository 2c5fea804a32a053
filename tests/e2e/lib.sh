# Helpers for the end-to-end scripts.

# ---- waiting for what the screen or the file system shows ----
# A busy machine makes everything later: every wait polls for what it waits for, up to this
# many seconds, and never assumes how long something takes.
E2E_DEADLINE=${E2E_DEADLINE:-20}

# e2e_require TOOL...: the programs a script needs. A missing one skips the test (exit 77) on a
# developer's machine; with CI=true it fails it, so that a CI machine cannot pass by skipping.
e2e_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is missing (CI=true: the end-to-end tests need it; scripts/setup.sh installs it)"
      exit 1
    fi
    echo "skip: $tool missing"
    exit 77
  done
}

e2e_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until WHAT CMD [ARGS...]: runs CMD until it succeeds, for up to E2E_DEADLINE seconds;
# fails saying WHAT when it never does.
wait_until() {
  local what=$1 end
  shift
  end=$(($(e2e_now_ms) + E2E_DEADLINE * 1000))
  until "$@"; do
    if (($(e2e_now_ms) >= end)); then
      echo "FAIL: $what (waited ${E2E_DEADLINE} s)"
      return 1
    fi
    sleep 0.1
  done
}

# wait_for_file PATH WHAT: until PATH exists.
wait_for_file() { wait_until "$2" test -e "$1" && echo "ok: $2"; }

# on_screen NAME CHECK [ARGS...]: takes the screenshot NAME of the window and runs
# CHECK FILE ARGS... on it.
on_screen() {
  local name=$1 check=$2
  shift 2
  shot "$name" && "$check" "$E2E_OUT/$name" "$@"
}

# wait_for_screen NAME WHAT CHECK [ARGS...]: screenshots NAME until CHECK FILE ARGS... holds.
wait_for_screen() {
  local name=$1 what=$2
  shift 2
  wait_until "$what" on_screen "$name" "$@" && echo "ok: $what"
}

# Checks on a screenshot, for the waits (quiet; true or false).
# pixel_near FILE X Y R G B TOLERANCE / pixel_far ...: the pixel is (not) that colour.
pixel_near() {
  local gr gg gb
  read -r gr gg gb <<<"$(pixel "$1" "$2" "$3")"
  (( gr - $4 <= $7 && $4 - gr <= $7 && gg - $5 <= $7 && $5 - gg <= $7 && gb - $6 <= $7 && $6 - gb <= $7 ))
}
pixel_far() { ! pixel_near "$@"; }
# dark_over FILE X0 Y0 X1 Y1 N / dark_under ...: more than N (fewer than N) dark pixels in the box.
dark_over() { (($(dark_pixels "$1" "$2" "$3" "$4" "$5") > $6)); }
dark_under() { (($(dark_pixels "$1" "$2" "$3" "$4" "$5") < $6)); }
# differs FILE OTHER BOX N / same_as FILE OTHER BOX N: more than N (at most N) pixels of the box
# (WxH+X+Y) differ between the two screenshots.
# Both fail when a screenshot is missing or cannot be read: no picture is not an unchanged one.
changed_pixels() {
  local f out
  for f in "$1" "$2"; do
    [ -s "$f" ] || { echo "  no screenshot $f to compare" >&2; return 1; }
  done
  out=$(compare -metric AE -fuzz 3% "$1[$3]" "$2[$3]" null: 2>&1)
  # 0: alike, 1: different, 2: an error
  if (($? > 1)) || ! [[ "${out%% *}" =~ ^[0-9.]+(e[+-]?[0-9]+)?$ ]]; then
    echo "  cannot compare $1 with $2: $out" >&2
    return 1
  fi
  awk -v n="${out%% *}" 'BEGIN { printf "%d", n }'
}
differs() {
  local n
  n=$(changed_pixels "$1" "$2" "$3") && ((n > $4))
}
same_as() {
  local n
  n=$(changed_pixels "$1" "$2" "$3") && ((n <= $4))
}
not_gallery() { ! is_gallery "$1"; }
# probe FILE EXPRESSION: a Python expression on a screenshot, in one pass: p(x, y) is the pixel
# as (r, g, b); near(x, y, r, g, b, tolerance) and light(x, y) (every channel 235 or more) test
# one; dark(x0, y0, x1, y1) counts the pixels of a box with every channel below 110; gallery()
# is is_gallery. True when the expression is.
probe() {
  convert "$1" -strip -depth 8 ppm:- | python3 -c '
import re, sys
data = sys.stdin.buffer.read()
m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", data)
w, h = int(m.group(1)), int(m.group(2))
px = data[m.end():]
def p(x, y):
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]
def near(x, y, r, g, b, t):
    return all(abs(c - e) <= t for c, e in zip(p(x, y), (r, g, b)))
def light(x, y):
    return min(p(x, y)) >= 235
def dark(x0, y0, x1, y1):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if max(p(x, y)) < 110)
def tabbed(xi, yi, xo, yo):
    # Under the tab (#202020 at 85 %) what is just outside it, dimmed.
    return all(abs(i - (27.2 + 0.15 * o)) <= 6 for i, o in zip(p(xi, yi), p(xo, yo)))
def gallery():
    return min(p(380, 45)) > 225 and max(p(10, 10)[:2]) < 80 and p(10, 10)[2] < 90
sys.exit(0 if eval(sys.argv[1]) else 1)
' "$2"
}

# wait_for_pixel NAME X Y R G B TOLERANCE WHAT / wait_for_not_pixel ...: screenshots NAME until
# the pixel is (is no longer) that colour.
wait_for_pixel() {
  wait_for_screen "$1" "$8" pixel_near "$2" "$3" "$4" "$5" "$6" "$7" ||
    { echo "  pixel ($2,$3) of $E2E_OUT/$1 is $(pixel "$E2E_OUT/$1" "$2" "$3"), expected $4 $5 $6 (±$7)"; return 1; }
}
wait_for_not_pixel() {
  wait_for_screen "$1" "$8" pixel_far "$2" "$3" "$4" "$5" "$6" "$7" ||
    { echo "  pixel ($2,$3) of $E2E_OUT/$1 is still $(pixel "$E2E_OUT/$1" "$2" "$3")"; return 1; }
}
# wait_for_gallery NAME WHAT / wait_for_not_gallery NAME WHAT.
wait_for_gallery() { wait_for_screen "$1" "$2" is_gallery; }
wait_for_not_gallery() { wait_for_screen "$1" "$2" not_gallery; }

# wait_for_still NAME WHAT [BOX]: screenshots NAME until three in a row agree in BOX (WxH+X+Y,
# default the whole window): an animation whose end is not known beforehand has ended.
wait_for_still() {
  local name=$1 what=$2 box=${3:-414x736+0+0}
  E2E_STILL=0
  shot "$name"
  cp "$E2E_OUT/$name" "$E2E_OUT/still-$name"
  wait_until "$what" e2e_still "$name" "$box" && echo "ok: $what"
}
e2e_still() {
  sleep 0.1
  shot "$1" || return 1
  if same_as "$E2E_OUT/$1" "$E2E_OUT/still-$1" "$2" 0; then
    E2E_STILL=$((E2E_STILL + 1))
  else
    E2E_STILL=0
    cp "$E2E_OUT/$1" "$E2E_OUT/still-$1"
  fi
  ((E2E_STILL >= 2)) && rm -f "$E2E_OUT/still-$1"
}

# until_shown NAME WHAT CHECK [ARGS...]: wait_for_screen for checks that take the screenshot as
# their last argument (CHECK ARGS... FILE).
until_shown() {
  local name=$1 what=$2
  shift 2
  wait_until "$what (see $name)" e2e_shown_last "$name" "$@" && echo "ok: $what"
}
e2e_shown_last() {
  local name=$1
  shift
  shot "$name" && "$@" "$E2E_OUT/$name"
}
# until_still NAME BOX WHAT: wait_for_still with the box first.
until_still() { wait_for_still "$1" "$3" "$2"; }

# Cards and overlays that go by themselves: the window is recorded from just before the click
# that shows them (watch_start), and the recorded frames are checked in order (watch_for), so a
# card is caught however slowly the checks run. watch_stop ends the recording.
watch_start() {
  watch_stop
  WATCH_DIR="$E2E_OUT/watch"
  mkdir -p "$WATCH_DIR"
  (
    i=0
    while :; do
      # At most 40 frames wait for a check: the oldest unchecked ones are thinned out instead.
      if xwd -silent -id "$WIN" >"$WATCH_DIR/frame.tmp" 2>/dev/null; then
        mv "$WATCH_DIR/frame.tmp" "$WATCH_DIR/$(printf %07d "$i").xwd"
        i=$((i + 1))
      fi
      sleep 0.05
    done
  ) &
  WATCH_PID=$!
}
watch_stop() {
  if [ -n "${WATCH_PID:-}" ]; then
    kill "$WATCH_PID" 2>/dev/null || true
    wait "$WATCH_PID" 2>/dev/null || true
  fi
  WATCH_PID=""
  [ -n "${WATCH_DIR:-}" ] && rm -rf "$WATCH_DIR"
  true
}
# watch_for NAME WHAT CHECK [ARGS...]: the first recorded frame (since watch_start) where
# CHECK FILE ARGS... holds, kept as NAME; fails after E2E_DEADLINE seconds. The recording goes
# on (watch_stop ends it).
watch_for() {
  local name=$1 what=$2 end frames f n i
  shift 2
  end=$(($(e2e_now_ms) + E2E_DEADLINE * 1000))
  while :; do
    frames=("$WATCH_DIR"/*.xwd)
    [ -e "${frames[0]}" ] || frames=()
    n=${#frames[@]}
    if ((n > 40)); then
      # The checks fall behind: every other waiting frame goes (a card lasts many frames).
      for ((i = 1; i < n - 1; i += 2)); do rm -f "${frames[$i]}"; done
      continue
    fi
    for f in "${frames[@]}"; do
      if "$1" "$f" "${@:2}" 2>/dev/null; then
        convert "$f" "$E2E_OUT/$name"
        rm -f "$f"
        echo "ok: $what"
        return 0
      fi
      rm -f "$f"
    done
    if (($(e2e_now_ms) >= end)); then
      echo "FAIL: $what (watched ${E2E_DEADLINE} s)"
      return 1
    fi
    ((n > 0)) || sleep 0.05
  done
}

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
  local out=$1
  DISP=""
  : >"$out/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  XPID=$!
  e2e_display_number() {
    DISP=$(head -n1 "$out/display" 2>/dev/null || true)
    [ -n "$DISP" ] || ! kill -0 "$XPID" 2>/dev/null
  }
  wait_until "Xvfb reports its display" e2e_display_number || { cat "$out/xvfb.log"; return 1; }
  [ -n "$DISP" ] || { echo "FAIL: Xvfb did not start"; cat "$out/xvfb.log"; return 1; }
  export DISPLAY=":$DISP"
  unset WAYLAND_DISPLAY QUILLMARK_SCALE GDK_SCALE
  wait_until "Xvfb answers" xdotool getdisplaygeometry >/dev/null 2>&1 || { cat "$out/xvfb.log"; return 1; }
}

# start_window BIN HOME LOG: the program in its 414x736 window; its pid in APP, window in WIN.
start_window() {
  local bin=$1 home=$2 log=$3
  "$bin" --home "$home" >>"$log" 2>&1 &
  APP=$!
  WIN=""
  e2e_find_window() {
    WIN=$(xdotool search --onlyvisible --name '^Quillmark$' 2>/dev/null | head -n1 || true)
    [ -n "$WIN" ] || ! kill -0 "$APP" 2>/dev/null
  }
  wait_until "the window shows" e2e_find_window || return 1
  [ -n "$WIN" ] || { echo "FAIL: quillmark exited"; cat "$log"; return 1; }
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

# cpu_percent PID SECONDS: the share of one core the process used over the next SECONDS (a
# measurement over a span of time, not a wait).
cpu_percent() {
  local pid=$1 secs=$2 t0 t1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$secs"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$secs" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

# The programs the window tests need.
E2E_TOOLS=(Xvfb xdotool xwd convert identify compare python3)

# e2e_setup OUT: what every window test starts with. Checks the tools (e2e_require); makes
# OUT afresh and a home folder in HOME_DIR; the program (APP), the display (XPID) and a
# recording (watch_start) are stopped and the home removed on exit; shot NAME and click X Y act
# on the window WIN.
e2e_setup() {
  e2e_require "${E2E_TOOLS[@]}"
  E2E_OUT=$1
  rm -rf "$E2E_OUT"
  mkdir -p "$E2E_OUT"
  HOME_DIR=$(mktemp -d)
  XPID=""
  APP=""
  WIN=""
  WATCH_PID=""
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  watch_stop
  [ -n "$APP" ] && kill "$APP" 2>/dev/null && wait "$APP" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  rm -rf "$HOME_DIR"
  true
}
shot() { xwd -silent -id "$WIN" | convert xwd:- -define png:compression-level=1 "$E2E_OUT/$1"; }
click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; }
# key KEYS: a key press for the focused text or the window's shortcuts.
key() {
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  xdotool key "$1"
}

# ---- the projects gallery (the first screen), in the 414x736 phone window ----
# Its tile page: the start button over the new-project card, and the Templates button under it.
GALLERY_START_X=207 GALLERY_START_Y=452
GALLERY_TEMPLATES_X=50 GALLERY_TEMPLATES_Y=589
# The picture of a project page, and its share, export and delete buttons.
GALLERY_PAGE_X=207 GALLERY_PAGE_Y=368
GALLERY_SHARE_X=137 GALLERY_SHARE_Y=638
GALLERY_EXPORT_X=207 GALLERY_EXPORT_Y=638
GALLERY_DELETE_X=277 GALLERY_DELETE_Y=638
# A band of the row that is opaque on every page (the tile's start button, a project's
# picture), for telling when the row has come to rest.
GALLERY_ROW_BAND=160x30+127+437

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
# the row further); returns once the row has moved and come to rest.
gallery_swipe() {
  local win=$1 dir=$2 x i step=-10
  [ "$dir" = right ] && step=10
  x=$((207 - 10 * step))
  shot swipe-before.png
  xdotool mousemove --window "$win" "$x" 300 mousedown 1
  for ((i = 1; i <= 20; i++)); do
    xdotool mousemove --window "$win" $((x + i * step)) 300
    sleep 0.025
  done
  sleep 0.05
  xdotool mouseup 1
  # The row follows the finger: a swipe that moved nothing is caught by the caller's check of
  # the page it expects; a swipe past the last page moves nothing at all.
  wait_for_still swipe.png "the row came to rest" "$GALLERY_ROW_BAND"
}

# gallery_open_page WIN N: from the tile, swipes to page N (each swipe waits until the row is at
# rest) and clicks its picture; the editor comes a second later.
gallery_open_page() {
  local win=$1 n=$2 i
  for ((i = 0; i < n; i++)); do gallery_swipe "$win" left; done
  xdotool mousemove --window "$win" "$GALLERY_PAGE_X" "$GALLERY_PAGE_Y" click 1
}

# open_from_first_screen: the only project, on the gallery's page next to the tile, opens in
# the editor (screenshot editor.png).
open_from_first_screen() {
  gallery_open_page "$WIN" 1
  wait_for_editor editor.png
  expect_not_gallery "$E2E_OUT/editor.png" "the editor replaced the first screen"
}

# is_editor FILE: the editor is on screen: its grey workspace up to the window's top edge and
# its white bottom bar (not the gallery, a picker or a loading screen in between).
is_editor() { probe "$1" 'near(5, 1, 85, 85, 85, 6) and near(100, 725, 255, 255, 255, 8)'; }
# wait_for_editor FILE: the editor comes a second after a page is opened, later on a busy
# machine: waits for it to show and come to rest, and keeps the screenshot FILE.
wait_for_editor() {
  wait_for_screen "$1" "the editor shows" is_editor || return 1
  wait_for_still "$1" "the editor came to rest"
}

# selection_tab FILE / no_selection_tab FILE: the editor's selection tab (its translucent dark
# bar with the close, previous, next and OK buttons at the top of the canvas) shows, or not:
# inside its edges the canvas shows dimmed as the tab dims it, against just outside them.
selection_tab() { probe "$1" 'tabbed(155, 53, 155, 45) and tabbed(240, 86, 240, 94)'; }
no_selection_tab() { probe "$1" 'not tabbed(155, 53, 155, 45) and not tabbed(240, 86, 240, 94)'; }

# saved_card FILE: the gallery shows the "Project saved" card: its light card in the middle of
# the project's page, with the dark mark and text on it.
saved_card() {
  probe "$1" 'gallery() and light(160, 350) and light(255, 350) and light(160, 428) and light(255, 428) and dark(150, 360, 264, 420) > 40'
}

# save_through_back_button: leaves the editor with Save from the back button's "Canceling
# Changes" dialog and waits for the gallery's "Project saved" card (saved.png), which goes by
# itself: it is looked for in a recording from the click on Save.
save_through_back_button() {
  click 38 698
  wait_for_pixel dialog.png 120 359 255 209 16 30 "the dialog's Save button" || return 1
  watch_start
  click 207 359
  watch_for saved.png "\"Project saved\" shown on the first screen" saved_card || { watch_stop; return 1; }
  watch_stop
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

# layers_txt_ids FILE: the layer identifiers of a project's layers.txt, front-most first.
layers_txt_ids() {
  python3 - "$1" <<'EOF'
import plistlib, sys
archive = plistlib.load(open(sys.argv[1], "rb"))
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
print(" ".join(objects[objects[u.data]["layerID"].data] for u in root["NS.objects"]))
EOF
}
