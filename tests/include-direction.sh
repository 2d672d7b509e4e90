#!/usr/bin/env bash
# Fails when the units of a source folder include each other in a circle. A unit is a header
# and its source file (Session.h and Session.cpp); a unit's includes of the folder's own
# headers are what it uses, and that must run one way only: a header that the listener's
# interface includes, say, never reaches up into the session.
set -euo pipefail
folder=${1:?usage: include-direction.sh FOLDER}
cd "$folder"

for file in *.h *.cpp; do
  unit=${file%.*}
  sed -n 's/^#include "\([^"/]*\)\.h".*/\1/p' "$file" | while read -r used; do
    if [ "$used" != "$unit" ] && [ -e "$used.h" ]; then echo "$used $unit"; fi
  done
done | tsort >/dev/null || {
  # tsort has named the units of each circle.
  echo "include-direction.sh: units of $folder include each other in a circle" >&2
  exit 1
}
