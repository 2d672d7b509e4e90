#!/usr/bin/env bash
# Where vantrel-compare spends its time on one generated pair: builds it with debug
# information and frame pointers, samples one warm run with perf (or, where perf cannot
# count, runs it under callgrind) and prints inclusive shares of the engine's procedures
# and of the system calls, then the hottest symbols by their own time.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
data=/work/bench-data
build=${VANTREL_BENCH_BUILD:-$repo/build-bench}
set_name=medium
jobs=1

while [ $# -gt 0 ]; do
  case "$1" in
    --data) data=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --set) set_name=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help)
      echo "usage: bench/profile.sh [--data DIR] [--build DIR] [--set NAME] [--jobs N]"
      echo "  profiles vantrel-compare --jobs N on DIR/NAME/a and DIR/NAME/b (default medium, 1)"
      exit 0 ;;
    *) echo "profile: unknown option $1" >&2; exit 2 ;;
  esac
done

pair=$data/$set_name
[ -f "$pair/planted.txt" ] || { echo "profile: $pair has no generated pair; run bench/run-bench.sh first" >&2; exit 2; }
prof=$build/prof
cmake -S "$repo" -B "$prof" -DVANTREL_BUILD_GUI=OFF -DVANTREL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer >/dev/null
cmake --build "$prof" -j "$(nproc)" --target vantrel-compare >/dev/null
compare=$prof/src/cli/vantrel-compare
out=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-profile.XXXXXX")
trap 'rm -rf "$out"' EXIT

"$compare" -q --jobs "$jobs" "$pair/a" "$pair/b" >/dev/null || true  # warm the caches
if perf stat -e instructions true >/dev/null 2>&1; then
  perf record -q -F 4000 -g -o "$out/perf.data" \
    "$compare" -q --jobs "$jobs" "$pair/a" "$pair/b" >/dev/null 2>&1 || true
  echo "== inclusive share: engine procedures and system calls ($set_name, --jobs $jobs)"
  perf report -i "$out/perf.data" --children --sort sym --stdio -g none 2>/dev/null |
    grep -E '^ +[0-9]' |
    grep -E 'vantrel::|__do_sys_|__x64_sys_|page_fault' | head -40
  echo
  echo "== own time, hottest symbols"
  perf report -i "$out/perf.data" --no-children --sort sym --stdio -g none 2>/dev/null |
    grep -E '^ +[0-9]' | head -30
else
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
    "$compare" -q --jobs "$jobs" "$pair/a" "$pair/b" >/dev/null 2>&1 || true
  echo "== instructions, inclusive ($set_name, --jobs $jobs; system time is not counted)"
  callgrind_annotate --inclusive=yes "$out/callgrind.out" | head -50
fi
