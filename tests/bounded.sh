#!/usr/bin/env bash
# Runs a test that is a script with a deadline and a temporary directory of its own, so that
# neither its processes nor its files outlive it, however it ends.
#   bounded.sh SECONDS COMMAND [ARGUMENT...]
# The command runs under timeout(1) with TMPDIR in a fresh directory: past the deadline its
# whole process group gets SIGTERM (a script's exit trap then removes what it made) and
# SIGKILL 10 s later. Whatever it leaves in its TMPDIR, such as the directory of an xvfb-run
# that was killed, goes with that directory at the end.
set -uo pipefail
limit=${1:?usage: bounded.sh SECONDS COMMAND [ARGUMENT...]}
shift
own=$(mktemp -d) || exit 2
trap 'rm -rf -- "$own"' EXIT
TMPDIR=$own timeout --kill-after=10 "$limit" "$@"
status=$?
[ "$status" -ne 124 ] || echo "bounded.sh: $1 still running after $limit s: ended" >&2
exit "$status"
