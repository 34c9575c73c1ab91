#!/usr/bin/env bash
# The real salvane.exe under Wine while another program holds a table, as
# PCPAIE does while someone works in it: lock_file.exe holds PAIES.DTA, then
# PERS0.DTA, without sharing. Folders are chosen as a user does: a click on
# « Choisir le dossier de paie… », the folder's path typed into Wine's folder
# dialog and confirmed. The held folder is read several times in a row, each
# time ending with the red banner; ordinary folders are read between and
# after, each landing on the preview. The program never dies, and neither its
# own report of a fault nor Wine's shows. Every wait is for an event (a
# window, a pixel), never a fixed time.
# Usage: window_locked.sh <work-dir> <wine> <salvane.exe> <salvane-cli.exe> <lock_file.exe>
set -euo pipefail

fail() { echo "window_locked: $*" >&2; exit 1; }
wine=$2
cli=$(realpath "$4")
locker=$(realpath "$5")
title="Salvane — pack PCPAIE"
dialog="Choisissez votre dossier PCPAIE"
. "$(dirname "$(realpath "$0")")/x_session.sh" "$1" "$wine" "$3"
locker_pid=""
stop_locker() {
  if [ -n "$locker_pid" ]; then
    echo go >&7 || true
    exec 7>&-
    wait "$locker_pid" || true
    locker_pid=""
  fi
}
trap 'stop_locker; cleanup' EXIT

start_xvfb
rm -rf folders && mkdir folders
for folder in ordinary other held; do "$wine" "$cli" sample "folders/$folder" >/dev/null; done
"${command[@]}" >salvane.log 2>&1 &
app_pid=$!
window=$(wait_window "$title")
scans=0

# Whatever the program shows must be its window and its dialog: no report of
# a fault (its own box is titled "Salvane", Wine's names its program error).
check_alive() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended after $scans scans: $(cat salvane.log)"
  local names
  names=$(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null || true)
  if grep -qxE 'Salvane|.*(Program Error|Erreur|wine|Wine).*' <<<"$names"; then
    import -window root crash.png 2>/dev/null || true
    fail "a fault was reported after $scans scans (crash.png): $names"
  fi
  if grep -qE "Unhandled|page fault|Backtrace|s'est arrêté" salvane.log; then
    fail "a fault after $scans scans: $(cat salvane.log)"
  fi
}

# Polls until "$@" succeeds: 60 s at most, the program checked on each turn.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    check_alive
    sleep 0.1
  done
  fail "$what did not happen within 60 s (after $scans scans)"
}

pixel() {
  import -window "$window" screenshot.png 2>/dev/null || return 1
  convert screenshot.png -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tail -1
}
is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
on_folder_step() { is 693 26 '#1D4ED8'; }   # the first step's disc
on_preview() { is 854 26 '#1D4ED8'; }       # the second step's disc
banner_shown() { is 1000 100 '#FEF2F2'; }   # the red banner's fill, right of its text
no_banner() { is 1000 100 '#FFFFFF'; }      # the folder card there instead
dialog_shown() { xdotool search --onlyvisible --name "^$dialog\$" >/dev/null 2>&1; }
dialog_gone() { ! dialog_shown; }

# The main button, wherever the banner has moved it: the first blue row of
# the column at x = 300 below the header.
button_y() {
  import -window "$window" screenshot.png 2>/dev/null || return 1
  convert screenshot.png -crop 1x600+300+80 -depth 8 txt:- |
    awk -F'[,:]' '/#1D4ED8/ && !found {print $2 + 80 + 20; found = 1}'
}

# Chooses $1 (a Windows path) in the folder dialog.
choose() {
  local y
  y=$(button_y)
  [ -n "$y" ] || fail "no « Choisir le dossier de paie… » button after $scans scans"
  xdotool mousemove --window "$window" 300 "$y" click 1
  wait_for "the folder dialog" dialog_shown
  local box
  box=$(xdotool search --onlyvisible --name "^$dialog\$" | head -1)
  # The file name field, at the foot of Wine's dialog, once it is drawn.
  local height
  height=$(xwininfo -id "$box" | awk '/Height:/ {print $2}')
  field_drawn() {
    import -window "$box" dialog.png 2>/dev/null &&
      [ "$(convert dialog.png -crop "1x1+400+$((height - 43))" -depth 8 txt:- |
           grep -o '#[0-9A-F]\{6\}' | tail -1)" = '#FFFFFF' ]
  }
  wait_for "the dialog's file name field" field_drawn
  xdotool mousemove --window "$box" 400 $((height - 43)) click 1
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_for "the folder dialog to close" dialog_gone
  scans=$((scans + 1))
}

read_ordinary() {
  choose "$(winepath -w "folders/$1")"
  wait_for "the preview of $1" on_preview
  xdotool mousemove --window "$window" 954 126 click 1   # « Changer de dossier »
  wait_for "the folder step" on_folder_step
  wait_for "the folder card without a banner" no_banner
}

read_held() {
  choose "$(winepath -w folders/held)"
  wait_for "the banner on the held folder" banner_shown
}

hold() {
  rm -f "locker-$1.in" && mkfifo -m 600 "locker-$1.in"
  "$wine" "$locker" "$(winepath -w "folders/held/$1")" <"locker-$1.in" >locker.out 2>&1 &
  locker_pid=$!
  exec 7>"locker-$1.in"
  wait_for "lock_file to hold $1" grep -q '^held' locker.out
}

wait_for "the folder step" on_folder_step
for table in PAIES.DTA PERS0.DTA; do
  hold "$table"
  for _ in 1 2 3; do read_held; done
  stop_locker
  read_ordinary ordinary
done
read_ordinary other
read_ordinary held   # let go: it reads again
check_alive

close_and_wait "$window" window
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat salvane.log)"
echo "window_locked: ok, $scans scans ($((scans - 4)) with a table held)"
