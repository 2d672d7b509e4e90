#!/usr/bin/env bash
# The real vantrel under a window manager (openbox) on a virtual X server, driven by keys
# alone as a keyboard-only user drives it: F5 starts the run of the two directories it was
# started with, Tab and Down move to the second file-missing record, Shift+F10 opens its menu
# and P copies its path, whose clipboard text must be the shell's form of a name that is not
# UTF-8; Ctrl+F filters the records down to one, whose path Enter, Shift+F10 and P copy;
# Ctrl+S saves the results as a tab-separated list chosen in the dialog's type list, which
# must hold every record, as vantrel-compare --format tsv writes them. Ctrl+Q ends it.
# Needs xvfb-run, xdotool, xprop, openbox and xclip; exits with 77 (skipped) where one is missing.
set -euo pipefail
program=${1:?usage: keyboard.sh path/to/vantrel path/to/vantrel-compare}
compare=${2:?usage: keyboard.sh path/to/vantrel path/to/vantrel-compare}

for tool in xvfb-run xdotool xprop openbox xclip; do
  command -v "$tool" >/dev/null || { echo "keyboard: $tool is not installed" >&2; exit 77; }
done
if [ -z "${VANTREL_SMOKE_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VANTREL_SMOKE_DISPLAY=1 "$0" "$@"
fi

scratch=""
pid=""
manager=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ -n "$manager" ] && kill -0 "$manager" 2>/dev/null; then kill "$manager"; fi
  if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
fail() { echo "keyboard: $*" >&2; exit 1; }

. "$(dirname "$0")/private-session.sh"

# "Gone" only in A; "Docs/Report.txt" and "Pics/caf\xE9.jpg" (Latin-1) only in A, in that
# order; "Docs/size.txt" 3 bytes in A and 5 in B.
mkdir -p "$scratch/A/Gone" "$scratch/A/Docs" "$scratch/A/Pics" "$scratch/B/Docs" "$scratch/B/Pics"
printf r >"$scratch/A/Docs/Report.txt"
printf x >"$scratch/A/Pics/caf"$'\xe9'".jpg"
printf 333 >"$scratch/A/Docs/size.txt"
printf 55555 >"$scratch/B/Docs/size.txt"

openbox >/dev/null 2>&1 &
manager=$!
# A window manager says it is there by a property of the root window.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$manager" 2>/dev/null || fail "openbox ended at its start"
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

"$program" "$scratch/A" "$scratch/B" &
pid=$!
find_window

# Waits until no window has the title given, or fails.
wait_gone() {
  for _ in $(seq 50); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  fail "the window '$1' is still there after 10 seconds"
}
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
# Waits until the clipboard's text is $1, or fails saying what it holds.
expect_clipboard() {
  for _ in $(seq 25); do
    [ "$(clipboard)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "$2 gave '$(clipboard)' instead of '$1'"
}
keys() {
  xdotool key --clearmodifiers --delay 100 "$@"
  sleep 0.3
}
# Waits until a window other than the main one has the keyboard (the dialog that $1 opens),
# or fails: on a loaded machine a dialog can take longer than any fixed pause.
wait_dialog() {
  local focus
  for _ in $(seq 50); do
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ -n "$focus" ] && [ "$focus" != "$window" ] && return 0
    sleep 0.2
  done
  fail "no dialog had the keyboard 10 seconds after $1"
}

keys F5
sleep 0.5
wait_gone '^Comparing Directories$'
# The keyboard is back in the first box with records, the directories'; Tab goes on to the
# files'.
keys Tab Down Down shift+F10 p
expect_clipboard "\$'$scratch/A/Pics/caf\\xE9.jpg'" "Copy Path"

keys ctrl+f
xdotool type --delay 50 report
keys Return shift+F10 p
expect_clipboard "$scratch/A/Docs/Report.txt" "Copy Path in the filtered box"

keys ctrl+s
wait_dialog "Ctrl+S"
# The dialog's type list follows its name field: the second type is the tab-separated list.
# It is chosen while the name field is empty: once a path is typed, the field's completion
# list may open late and take the Tab and Down meant for the type list.
keys Tab Down shift+Tab
xdotool type --delay 20 "$scratch/list"
sleep 0.5
keys Return
for _ in $(seq 50); do
  [ -s "$scratch/list.tsv" ] && break
  sleep 0.2
done
[ -s "$scratch/list.tsv" ] || fail "no $scratch/list.tsv after Save Results"
set +e
"$compare" -q --format tsv -o "$scratch/cli.tsv" "$scratch/A" "$scratch/B"
set -e
cmp "$scratch/list.tsv" "$scratch/cli.tsv" ||
  fail "the saved list differs from vantrel-compare --format tsv:"$'\n'"$(cat "$scratch/list.tsv")"

keys ctrl+q
wait_for_end
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "keyboard: run, Copy Path, filter and Save as TSV by keys alone under openbox"
