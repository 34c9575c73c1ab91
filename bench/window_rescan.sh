#!/usr/bin/env bash
# The real program's resident memory over scans of the same folder, as a user
# reads it again and again: the window under a virtual X server, the folder
# typed into the GTK folder dialog, its preview awaited, then « Changer de
# dossier » and again. Prints the resident memory (/proc/PID/statm) once the
# window is idle, then after each scan once its preview has settled.
# Usage: bench/window_rescan.sh <work-dir> <folder> <scans> <program>
#   e.g. build/salvane-cli sample /tmp/big --employees 30000
#        bench/window_rescan.sh /tmp/rescan /tmp/big 40 build/salvane
set -euo pipefail

fail() { echo "window_rescan: $*" >&2; exit 1; }
folder=$(realpath "$2")
scans=$3
title="Salvane — pack PCPAIE"
dialog="Choisissez votre dossier PCPAIE"
. "$(dirname "$(realpath "$0")")/../tests/x_session.sh" "$1" "$4"
start_xvfb
"${command[@]}" >salvane.log 2>&1 &
app_pid=$!
window=$(wait_window "$title")

wait_for() {
  local what=$1
  shift
  for _ in $(seq 1200); do
    "$@" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat salvane.log)"
    sleep 0.1
  done
  fail "$what did not happen within 120 s"
}
pixel() {
  import -window "$window" screenshot.png 2>/dev/null || return 1
  convert screenshot.png -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tail -1
}
is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
on_folder_step() { is 693 26 '#1D4ED8'; }   # the first step's disc
on_preview() { is 854 26 '#1D4ED8'; }       # the second step's disc
dialog_shown() { xdotool search --onlyvisible --name "^$dialog\$" >/dev/null 2>&1; }
dialog_gone() { ! dialog_shown; }
button_y() {  # « Choisir le dossier de paie… », the first blue row under the header
  import -window "$window" screenshot.png 2>/dev/null || return 1
  convert screenshot.png -crop 1x600+300+80 -depth 8 txt:- |
    awk -F'[,:]' '/#1D4ED8/ && !found {print $2 + 80 + 20; found = 1}'
}
resident() { awk '{printf "%.1f MB", $2 * 4096 / 1e6}' "/proc/$app_pid/statm"; }

wait_for "the folder step" on_folder_step
sleep 1
echo "idle: $(resident)"
for i in $(seq "$scans"); do
  y=$(button_y)
  [ -n "$y" ] || fail "no « Choisir le dossier de paie… » button"
  xdotool mousemove --window "$window" 300 "$y" click 1
  wait_for "the folder dialog" dialog_shown
  box=$(xdotool search --onlyvisible --name "^$dialog\$" | head -1)
  sleep 0.3
  # No window manager gives the dialog the keyboard: it is given by hand.
  xdotool windowfocus --sync "$box"
  sleep 0.2
  xdotool key ctrl+l
  sleep 0.2
  xdotool type --delay 2 "$folder"
  xdotool key Return
  wait_for "the folder dialog to close" dialog_gone
  wait_for "the preview" on_preview
  sleep 0.5  # the page slides in and settles
  echo "after scan $i: $(resident)"
  xdotool mousemove --window "$window" 954 126 click 1   # « Changer de dossier »
  wait_for "the folder step" on_folder_step
done
close_and_wait "$window" "the window"
