# Sourced by the end-to-end scripts after they have set their exit trap: a scratch directory
# (the trap removes it) holding a private temporary directory, settings store and runtime
# directory, so that the program touches nothing of the user's and what it leaves behind can
# be checked. The program runs on the virtual X server, not on Qt's offscreen platform.
scratch=$(mktemp -d)
export TMPDIR=$scratch/tmp XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
