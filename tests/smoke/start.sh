#!/usr/bin/env bash
# Starts the real vantrel with two directories and --start on a virtual X server with the
# accessibility bus, and reads the finished run's boxes, counts and status bar through that
# bus as a screen reader would; then ends it with Ctrl+Q and checks that it ended cleanly.
# Needs xvfb-run, xdotool, dbus-run-session, at-spi2-core and python3-pyatspi.
set -euo pipefail
program=${1:?usage: start.sh path/to/vantrel}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VANTREL_SMOKE_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- env VANTREL_SMOKE_DISPLAY=1 "$0" "$@"
fi

scratch=""
pid=""
bus=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ -n "$bus" ] && kill -0 "$bus" 2>/dev/null; then kill "$bus"; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
fail() { echo "start: $*" >&2; exit 1; }

. "$(dirname "$0")/private-session.sh"

# Two trees: "Gone" only in A, "Extra.txt" only in B, "Size.txt" 3 bytes in A and 5 in B.
mkdir -p "$scratch/A/Gone" "$scratch/B"
printf 333 >"$scratch/A/Size.txt"
printf 55555 >"$scratch/B/Size.txt"
printf x >"$scratch/B/Extra.txt"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
sleep 0.5
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$scratch/A" "$scratch/B" --start &
pid=$!

expected() {
  local a=${scratch^^}/A/ b=${scratch^^}/B/
  cat <<END
Directory Missing Errors: label	1 error
Directory Missing Errors	 1-        "   ${a}GONE/   "    does not exist in   "   ${b}"\n\n
File Missing Errors: label	1 error
File Missing Errors	 1-        "   ${b}EXTRA.TXT   "    does not exist in   "   ${a}"\n\n
File Size Errors: label	1 error
File Size Errors	 1-        "   ${a}SIZE.TXT   "    has size    3  Bytes\nWhile   "   ${b}SIZE.TXT   "    has size    5  Bytes\n\n
Status message: label	Welcome
Run state: label	Idle
END
}

read=""
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its run was read"
  read=$(/usr/bin/python3 "$here/read_window.py" 2>&1 | sort) || true
  [ "$read" = "$(expected | sort)" ] && break
  sleep 0.2
done
[ "$read" = "$(expected | sort)" ] ||
  fail "the accessibility bus read:"$'\n'"$read"$'\n'"instead of:"$'\n'"$(expected | sort)"

window=$(xdotool search --name '^Vantrel $' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not end the program"
set +e
wait "$pid"
status=$?
set -e
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ ! -e "$TMPDIR/vantrel1" ] || fail "the work directory was left behind"
echo "start: the run of vantrel A B --start was read over the accessibility bus; Ctrl+Q ended it"
