#!/usr/bin/env bash
# The real desktop program under a virtual X server: its window opens with the
# right title, the screenshot shows the white header band, the #F8FAFC canvas
# and the blue main button where they belong, and closing the window (the
# window manager's close request) ends the program with status 0.
# Usage: window_smoke.sh <work-dir> <command…>
#   e.g. window_smoke.sh out build/salvane
#        window_smoke.sh out wine build/windows/salvane.exe
# Extra environment (MESA_GL_VERSION_OVERRIDE=2.1, say) passes to the program.
# With SALVANE_EXPECT_RENDERER set ("Direct3D 11", "OpenGL 2"…), the program
# must say on its standard error stream that it draws with that renderer.
set -euo pipefail

fail() { echo "window_smoke: $*" >&2; exit 1; }
title="Salvane — pack PCPAIE"
. "$(dirname "$(realpath "$0")")/x_session.sh" "$@"
start_xvfb
"${command[@]}" >salvane.log 2>&1 &
app_pid=$!

window=$(wait_window "$title")
name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "window title is '$name'"

# Look at it until the first frames have drawn what belongs where (or 60 s).
pixel() { convert screenshot.png -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
checks=(
  "500 8 #FFFFFF the header band"
  "560 30 #FFFFFF the header band"
  "20 300 #F8FAFC the canvas left of the card"
  "550 650 #F8FAFC the canvas under the card"
  "1080 400 #F8FAFC the canvas right of the card"
  "75 235 #1D4ED8 the main button"
  "550 100 #FFFFFF the folder card"
)
wrong=""
for _ in $(seq 300); do
  wrong=""
  # Wine may show the window before giving it its size.
  size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "1100x780" ] || wrong="window size is $size"
  import -window "$window" screenshot.png 2>/dev/null || true
  for check in "${checks[@]}"; do
    [ -z "$wrong" ] || break
    read -r x y colour what <<<"$check"
    got=$(pixel "$x" "$y" 2>/dev/null || true)
    if [ "$got" != "$colour" ]; then wrong="pixel ($x, $y) of $what is $got, expected $colour"; break; fi
  done
  [ -z "$wrong" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat salvane.log)"
  sleep 0.2
done
[ -z "$wrong" ] || fail "$wrong"

if [ -n "${SALVANE_EXPECT_RENDERER:-}" ]; then
  grep -q "rendu $SALVANE_EXPECT_RENDERER," salvane.log ||
    fail "not drawn with $SALVANE_EXPECT_RENDERER: $(cat salvane.log)"
fi
cp screenshot.png first-page.png

close_and_wait "$window" window
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat salvane.log)"
[ ! -e imgui.ini ] || fail "the program wrote imgui.ini"
echo "window_smoke: ok"
