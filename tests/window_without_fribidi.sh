#!/usr/bin/env bash
# The Windows program started alone in a folder, without libfribidi-0.dll
# beside it (as from inside the zip): no system error, but its own message
# box titled "Salvane" saying to extract the whole folder first, the same
# text on its standard error stream, and a failure status once it is closed.
# Usage: window_without_fribidi.sh <work-dir> <wine> <salvane.exe>
set -euo pipefail

fail() { echo "window_without_fribidi: $*" >&2; exit 1; }
. "$(dirname "$(realpath "$0")")/x_session.sh" "$@"

rm -rf alone && mkdir alone
cp "${command[1]}" alone/salvane.exe
command[1]=$PWD/alone/salvane.exe

start_xvfb
"${command[@]}" >salvane.log 2>&1 &
app_pid=$!

box=$(wait_window "Salvane")
close_and_wait "$box" message
[ "$status" -ne 0 ] || fail "the program ended with status 0"
grep -qF "Extrayez tout le dossier du fichier zip" salvane.log ||
  fail "the advice is not on the standard error stream: $(cat salvane.log)"
echo "window_without_fribidi: ok"
