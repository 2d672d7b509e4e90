#!/usr/bin/env bash
# Starts the real vantrel on a virtual X server, waits for the window titled "Vantrel ",
# ends it through File > Exit and checks that it ended with status 0, removed its work
# directory and stored its window geometry; its toolbar pictures came through Qt's SVG plugins.
# Then starts it where no work directory can be made: it must say so in a box and end with a
# non-zero status; without a display, where it must say that it needs one; and with a display
# that no server answers, which it must name.
set -euo pipefail
program=${1:?usage: smoke.sh path/to/vantrel}

if [ -z "${VANTREL_SMOKE_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VANTREL_SMOKE_DISPLAY=1 "$0" "$@"
fi

scratch=""
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
fail() { echo "smoke: $*" >&2; exit 1; }

. "$(dirname "$0")/private-session.sh"

"$program" &
pid=$!

find_window
[ -d "$TMPDIR/vantrel1" ] || fail "no work directory $TMPDIR/vantrel1 while running"
# Without the plugins Qt shows the toolbar without its pictures, and says nothing.
grep -q '/libqsvgicon\.so$' "/proc/$pid/maps" ||
  fail "the window is shown without Qt's SVG picture plugin (libqsvgicon.so)"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key x
wait_for_end
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ ! -e "$TMPDIR/vantrel1" ] || fail "the work directory $TMPDIR/vantrel1 was left behind"
grep -q '^MainWidth=' "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf" ||
  fail "the window geometry was not stored"

TMPDIR=$scratch/missing "$program" &
pid=$!
find_window
xdotool key Return
wait_for_end
[ "$status" -ne 0 ] || fail "no work directory, yet the program ended with status 0"
[ ! -e "$scratch/missing" ] || fail "something was made where the work directory should be"
# Without a display it says what it needs, instead of Qt's message about platform plugins.
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1)
status=$?
set -e
[ "$status" -ne 0 ] || fail "no display, yet the program ended with status 0"
[ "$message" = "vantrel: needs a graphical session; vantrel-compare works without one" ] ||
  fail "no display, and the program said: $message"
# A display that is set but has no server: one line naming it, and the status of no display.
free=200
while [ -e "/tmp/.X$free-lock" ] || [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done
set +e
message=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$free "$program" 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "a display without a server, and the program ended with status $status"
[ "$message" = "vantrel: cannot reach the graphical session (DISPLAY=:$free); vantrel-compare works without one" ] ||
  fail "a display without a server, and the program said: $message"
echo "smoke: started, found the window, exited cleanly; a missing TMPDIR ended with $status"
