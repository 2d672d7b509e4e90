# Sourced by the end-to-end scripts after they have set their exit trap: a scratch directory
# (the trap removes it) holding a private temporary directory, settings store and runtime
# directory, so that the program touches nothing of the user's and what it leaves behind can
# be checked. The program runs on the virtual X server, not on Qt's offscreen platform.
# Also the two waits on the program started as $pid, which fail through the script's fail.
scratch=$(mktemp -d)
export TMPDIR=$scratch/tmp XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# Waits for the window titled "Vantrel ", sets window to it and gives it the keyboard.
find_window() {
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Vantrel $' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.2
  done
  [ -n "$window" ] || fail "no window titled 'Vantrel ' within 20 seconds"
  # Without a window manager a window takes the keyboard only when asked to.
  sleep 0.5
  xdotool windowfocus --sync "$window"
}

# Waits for the program to end and sets status to its exit status.
wait_for_end() {
  for _ in $(seq 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e
      wait "$pid"
      status=$?
      set -e
      pid=""
      return
    fi
    sleep 0.2
  done
  fail "the program did not end within 30 seconds"
}
