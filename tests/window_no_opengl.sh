#!/usr/bin/env bash
# The desktop program on a display that offers no OpenGL at all: it says why
# in French, in a message box titled "Salvane" and on its standard error
# stream, then ends with a failure status once the box is closed.
# Usage: window_no_opengl.sh <work-dir> <command…>
set -euo pipefail

fail() { echo "window_no_opengl: $*" >&2; exit 1; }
. "$(dirname "$(realpath "$0")")/x_session.sh" "$@"

start_xvfb -extension GLX
"${command[@]}" >salvane.log 2>&1 &
app_pid=$!

box=$(wait_window "Salvane")
close_and_wait "$box" message
[ "$status" -ne 0 ] || fail "the program ended with status 0"
grep -q "aucun contexte OpenGL n'a pu être créé" salvane.log ||
  fail "the reason is not on the standard error stream: $(cat salvane.log)"
echo "window_no_opengl: ok"
