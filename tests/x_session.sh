# Shared by the window tests: their arguments, a private Xvfb display, and
# closing a window as a window manager would. Sourced with the script's
# arguments (<work-dir> <command…>) and `fail` known; leaves the caller in the
# work folder with the program's command in `command`, and cleans up the
# server and the program (`app_pid`) on exit.
work=$1
shift
mkdir -p "$work"
work=$(realpath "$work")
command=("$@")
[ -e "${command[0]}" ] && command[0]=$(realpath "${command[0]}")
[ "${#command[@]}" -gt 1 ] && [ -e "${command[1]}" ] && command[1]=$(realpath "${command[1]}")
cd "$work"

xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  # A Wine server keeps the display it started with: the next test starts its own.
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display of our own: a number whose lock file and socket are both free,
# Xvfb told to name it once it accepts clients, and a client that gets in.
# A server that loses a race for its number, or finds a stale socket there,
# is dropped for the next number. Extra arguments go to Xvfb
# (`-extension GLX`, say).
start_xvfb() {
  local n
  for n in $(seq $((100 + RANDOM % 300)) 499) $(seq 100 499); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    rm -f display
    # -noreset: a server that resets as its last client leaves (our probe
    # below) refuses connections for a moment, and the program started
    # just then could not open the display.
    Xvfb ":$n" -displayfd 9 -screen 0 1280x900x24 -nolisten tcp -noreset "$@" 9>display \
      >xvfb.log 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 300); do
      [ -s display ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s display ] && kill -0 "$xvfb_pid" 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
      export DISPLAY=":$n"
      return
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  fail "no display could be started: $(cat xvfb.log)"
}

# Whether process $1 still runs: an ended child not yet reaped by the shell
# that started it (this one's parent, when called in $(…)) counts as ended.
running() {
  [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# The first window named exactly $1, once it shows (60 s at most, Wine
# included); fails when the program ends first.
wait_window() {
  local found=""
  for _ in $(seq 600); do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    running "$app_pid" || fail "the program ended before opening « $1 »: $(cat salvane.log)"
    sleep 0.1
  done
  [ -n "$found" ] || fail "no window « $1 » within 60 s: $(cat salvane.log)"
  echo "$found"
}

# Asks window $1 to close as a window manager would (WM_DELETE_WINDOW).
close_window() {
  python3 - "$1" <<'PY'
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
}

# Asks window $1 to close as a window manager would, again each second while
# the program runs (a message box may not listen yet when it first shows),
# waits for the program to end (30 s at most; $2 names what was closed) and
# leaves its exit status in `status`.
close_and_wait() {
  for _ in $(seq 30); do
    kill -0 "$app_pid" 2>/dev/null || break
    close_window "$1" 2>/dev/null || true
    for _ in $(seq 10); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program still runs 30 s after its $2 was closed"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
}
