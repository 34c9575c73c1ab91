#!/usr/bin/env bash
# The real desktop program under a virtual X server: its window opens with the
# right title, the screenshot shows the white header band, the #F8FAFC canvas
# and the blue main button where they belong, and closing the window (the
# window manager's close request) ends the program with status 0.
# Usage: window_smoke.sh <path-to-salvane> <work-dir>
set -euo pipefail

program=$(realpath "$1")
work=$2
mkdir -p "$work"
cd "$work"

title="Salvane — pack PCPAIE"
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
fail() { echo "window_smoke: $*" >&2; exit 1; }

# A free display number, then Xvfb on it.
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"

"$program" >salvane.log 2>&1 &
app_pid=$!

# The window appears within a few seconds.
window=""
for _ in $(seq 100); do
  for w in $(xdotool search --name "Salvane" 2>/dev/null || true); do
    if [ "$(xdotool getwindowpid "$w" 2>/dev/null || true)" = "$app_pid" ]; then window=$w; fi
  done
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before opening its window: $(cat salvane.log)"
  sleep 0.1
done
[ -n "$window" ] || fail "no window within 10 s"
name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "window title is '$name'"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "1100x780" ] || fail "window size is $size"

# Let the first frames settle, then look at it.
sleep 1
import -window root screenshot.png
pixel() { convert screenshot.png -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
expect() {
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "pixel ($1, $2) of $4 is $got, expected $3"
}
expect 500 8 "#FFFFFF" "the header band"
expect 560 30 "#FFFFFF" "the header band"
expect 20 300 "#F8FAFC" "the canvas left of the card"
expect 550 650 "#F8FAFC" "the canvas under the card"
expect 1080 400 "#F8FAFC" "the canvas right of the card"
expect 75 235 "#1D4ED8" "the main button"
expect 550 100 "#FFFFFF" "the folder card"

# Ask the window to close as a window manager would (WM_DELETE_WINDOW).
python3 - "$window" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
win = int(sys.argv[1])
ev = XEvent()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = win
ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.xclient.format = 32
ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, win, 0, 0, ctypes.byref(ev))
x.XFlush(d)
x.XCloseDisplay(d)
PY

for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program still runs 10 s after its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat salvane.log)"
[ ! -e imgui.ini ] || fail "the program wrote imgui.ini"
echo "window_smoke: ok"
