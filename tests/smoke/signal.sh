#!/usr/bin/env bash
# Starts the real vantrel on a virtual X server with two directories, starts the run, and
# while it is in the middle of it (the process held with SIGSTOP and the progress window
# seen up) sends SIGTERM. The program must close as File > Exit does: status 0, the work
# directory gone, the window geometry stored.
set -euo pipefail
program=${1:?usage: signal.sh path/to/vantrel}

if [ -z "${VANTREL_SMOKE_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VANTREL_SMOKE_DISPLAY=1 "$0" "$@"
fi

scratch=""
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -CONT "$pid" 2>/dev/null || true; kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
fail() { echo "signal: $*" >&2; exit 1; }

. "$(dirname "$0")/private-session.sh"
mkdir -p "$scratch/a" "$scratch/b"

# Enough files for a run of a good part of a second, so that it can be caught in the middle.
for d in $(seq 200); do
  mkdir "$scratch/a/d$d" "$scratch/b/d$d"
  (cd "$scratch/a/d$d" && touch f{1..500})
done

"$program" "$scratch/a" "$scratch/b" &
pid=$!

find_window
xdotool key --clearmodifiers alt+r
sleep 0.3
xdotool key s

# The run creates its error files first; the process is held as soon as they are there.
for _ in $(seq 2000); do
  [ -e "$TMPDIR/vantrel1/1" ] && break
  sleep 0.005
done
kill -STOP "$pid"
[ -e "$TMPDIR/vantrel1/1" ] || fail "the run did not start"
xdotool search --name '^Comparing Directories$' >/dev/null 2>&1 ||
  fail "the run was over before it could be caught (no progress window)"

kill -TERM "$pid"
kill -CONT "$pid"
wait_for_end
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left behind in TMPDIR: $(ls -A "$TMPDIR")"
grep -q '^MainWidth=' "$XDG_CONFIG_HOME/Vantrel/Vantrel.conf" ||
  fail "the window geometry was not stored"
echo "signal: SIGTERM in the middle of a run closed the program as File > Exit does"
