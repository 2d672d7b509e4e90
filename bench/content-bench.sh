#!/bin/bash
# Speed of vantrel-compare --content on copies of system trees with planted changes, against
# the content floor (vantrel-bench-content-floor on N threads), diff -rq and rsync -rnc, on a
# warm cache and, through an ext4 image on a loop device without the host's cache, on a cold
# one. See bench/README.md, "Contents".
set -euo pipefail

args=("$@")
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTREL_BENCH_BUILD:-$repo/build-bench}
data=/var/tmp/vantrel-content
sets="lib docs"
runs=3
cold_runs=3
cold=yes
floor_threads="1 2 4 8 16"
planted=300
clean=no

usage() {
  cat <<EOF
Usage: bench/content-bench.sh [OPTION]...
  --data DIR        where the tree pairs are made (default $data; never inside the repository)
  --build DIR       build directory (default \$VANTREL_BENCH_BUILD or $repo/build-bench)
  --sets "S..."     lib (a copy of /usr/lib) and docs (/usr/include and /usr/share/doc)
  --runs N          warm rounds (default $runs), after a warm-up round
  --cold yes|no     also time on a cold cache (needs root: losetup, mount) (default $cold)
  --cold-runs N     cold rounds (default $cold_runs)
  --floor "N..."    thread counts of the floor (default "$floor_threads")
  --clean yes|no    remove the data directory (the trees and the image) at the end (default
                    $clean: the next call reuses them)
EOF
}

while [ $# -gt 0 ]; do
  case $1 in
    --data) data=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --sets) sets=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cold) cold=$2; shift 2 ;;
    --cold-runs) cold_runs=$2; shift 2 ;;
    --floor) floor_threads=$2; shift 2 ;;
    --clean) clean=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

# A file system mounted in the host's mount namespace is copied into every namespace that
# another process makes meanwhile (a test in a private namespace, say), and its cache then
# outlives the unmount. The cold runs mount in a namespace of their own instead.
if [ "$cold" = yes ] && [ "$(id -u)" -eq 0 ] && [ -z "${VANTREL_CONTENT_BENCH_NS:-}" ]; then
  exec unshare --mount --propagation private env VANTREL_CONTENT_BENCH_NS=1 "$0" "${args[@]}"
fi

for tool in /usr/bin/time rsync diff python3 fincore; do
  command -v "$tool" >/dev/null || { echo "content-bench: $tool is needed" >&2; exit 2; }
done
cmake -S "$repo" -B "$build" -DVANTREL_BUILD_GUI=OFF -DVANTREL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 5 --target vantrel-compare vantrel-bench-content-floor >/dev/null
compare=$build/src/cli/vantrel-compare
floor=$build/bench/vantrel-bench-content-floor
work=$(mktemp -d)
mnt=""
loop=""
cleanup() {
  if [ -n "$mnt" ] && mountpoint -q "$mnt"; then umount "$mnt"; fi
  if [ -n "$loop" ]; then losetup -d "$loop"; fi
  rm -rf "$work"
  if [ "$clean" = yes ]; then rm -rf "$data"; fi
}
trap cleanup EXIT

# The sources of a set, each copied to a directory of that name in A.
sources() {
  case $1 in
    lib) echo /usr/lib ;;
    docs) echo /usr/include /usr/share/doc ;;
  esac
}

# Copies of the sources as A and B, then $planted changes in B: one byte of a file flipped,
# its size kept, in files with one name only (a hard link would change two records), chosen
# by a fixed seed; "planted" lists them as "path<TAB>first differing byte".
make_set() {
  local set=$1 dir=$data/$1 source
  [ -f "$dir/planted" ] && return
  rm -rf "$dir"
  mkdir -p "$dir/A"
  for source in $(sources "$set"); do cp -a "$source" "$dir/A/$(basename "$source")"; done
  cp -a "$dir/A" "$dir/B"
  python3 - "$dir/B" "$planted" >"$dir/planted.new" <<'EOF'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
files = []
for top, dirs, names in os.walk(root):
    dirs.sort()
    for name in sorted(names):
        path = os.path.join(top, name)
        st = os.lstat(path)
        if os.path.isfile(path) and not os.path.islink(path) and st.st_size > 0 and st.st_nlink == 1:
            files.append((path, st.st_size))
rng = random.Random(18)
for path, size in sorted(rng.sample(files, count)):
    offset = rng.randrange(size)
    with open(path, 'r+b') as f:
        f.seek(offset)
        byte = f.read(1)[0]
        f.seek(offset)
        f.write(bytes([byte ^ 0x5A]))
    print(os.path.relpath(path, root) + '\t' + str(offset + 1))
EOF
  mv "$dir/planted.new" "$dir/planted"
}

# vantrel-compare's content records must be exactly the planted changes, and nothing else.
verify_set() {
  local dir=$1 status=0
  "$compare" -q --content --format tsv "$dir/A" "$dir/B" >"$work/list" || status=$?
  [ "$status" -eq 1 ] || { echo "content-bench: exit status $status on $dir" >&2; exit 1; }
  awk -F'\t' 'NR > 1 { print $1 "\t" $3 "\t" $8 }' "$work/list" | sort >"$work/found"
  awk -F'\t' '{ print "content\t" $1 "\t" $2 }' "$dir/planted" | sort >"$work/expected"
  if ! cmp -s "$work/found" "$work/expected"; then
    echo "content-bench: the records on $dir are not the planted changes:" >&2
    diff "$work/expected" "$work/found" | head >&2
    exit 1
  fi
  "$floor" --threads 4 "$dir/A" "$dir/B" 2>/dev/null | grep -q ", $(wc -l <"$dir/planted") differ$" ||
    { echo "content-bench: the floor did not find the planted changes on $dir" >&2; exit 1; }
}

# Runs tool on the pair a b once: "tool wall user sys rss round" appended to $work/samples.
run_tool() {
  local tool=$1 a=$2 b=$3 status=0
  local t=(/usr/bin/time -f "%e %U %S %M" -o "$work/time")
  case $tool in
    floor-t*) "${t[@]}" "$floor" --threads "${tool#floor-t}" "$a" "$b" >"$work/out" 2>/dev/null || status=$? ;;
    compare) "${t[@]}" "$compare" -q --content "$a" "$b" >"$work/out" || status=$? ;;
    compare-j*) "${t[@]}" "$compare" -q --content -j "${tool#compare-j}" "$a" "$b" >"$work/out" || status=$? ;;
    diff) "${t[@]}" diff -rq --no-dereference "$a" "$b" >"$work/out" || status=$? ;;
    rsync) "${t[@]}" rsync -rnc --delete "$a/" "$b/" >"$work/out" || status=$? ;;
  esac
  [ "$status" -le 1 ] || { echo "content-bench: $tool ended with $status" >&2; exit 1; }
  # /usr/bin/time puts a line before the figures when the status is not 0.
  echo "$tool $(tail -n 1 "$work/time") ${round:-0}" >>"$work/samples"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# The medians of each tool's samples, and the median of the ratios of its wall time to the
# reference's in the same round: tools run in turn, so the ratio of a round holds when the
# machine's load drifts between rounds.
report() {
  local title=$1 reference=$2 tools=$3 tool
  echo "$title"
  printf '  %-12s %8s %8s %8s %9s %12s\n' tool "wall s" "user s" "sys s" "RSS MiB" "/ $reference"
  for tool in $tools; do
    printf '  %-12s %8.2f %8.2f %8.2f %9.1f %12.2f\n' "$tool" \
      "$(awk -v x="$tool" '$1 == x { print $2 }' "$work/samples" | median)" \
      "$(awk -v x="$tool" '$1 == x { print $3 }' "$work/samples" | median)" \
      "$(awk -v x="$tool" '$1 == x { print $4 }' "$work/samples" | median)" \
      "$(awk -v x="$tool" '$1 == x { print $5 / 1024 }' "$work/samples" | median)" \
      "$(awk -v x="$tool" -v r="$reference" '$1 == r { ref[$6] = $2 } $1 == x { wall[$6] = $2 }
          END { for (k in wall) if (ref[k] > 0) print wall[k] / ref[k] }' "$work/samples" | median)"
  done
  echo "  wall s by round:"
  for tool in $tools; do
    printf '  %-12s %s\n' "$tool" "$(awk -v x="$tool" '$1 == x { printf " %s", $2 }' "$work/samples")"
  done
}

# The fastest floor, by its median.
best_floor() {
  local tool best="" best_wall="" wall
  for tool in $(for n in $floor_threads; do echo "floor-t$n"; done); do
    wall=$(awk -v x="$tool" '$1 == x { print $2 }' "$work/samples" | median)
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best=$tool best_wall=$wall
    fi
  done
  echo "$best"
}

warm() {
  local dir=$1 tools round tool
  tools="$(for n in $floor_threads; do echo -n "floor-t$n "; done)compare compare-j16 diff rsync"
  : >"$work/samples"
  round=0
  for tool in $tools; do run_tool "$tool" "$dir/A" "$dir/B"; done  # the warm-up, not counted
  : >"$work/samples"
  for round in $(seq "$runs"); do
    for tool in $tools; do run_tool "$tool" "$dir/A" "$dir/B"; done
  done
  report "$(basename "$dir"), warm cache (medians of $runs rounds):" "$(best_floor)" "$tools"
  # Where the machine's memory is short, part of a large pair drops out of the cache between
  # runs, and a warm run reads some of it from the disk.
  (cd "$dir" && find A B -type f -print0 | xargs -0 fincore -b -n -o RES,SIZE) |
    awk '{ r += $1; s += $2 } END { printf "  in the page cache after the rounds: %.2f of %.2f GiB\n", r / 2^30, s / 2^30 }'
}

# The trees of every set in an ext4 image of their own, attached through a loop device with
# direct I/O so that the image's file is not cached either, and mounted anew before each run:
# every run starts with nothing of the trees in memory. No cache of the machine is dropped.
# The image is kept beside the trees for the next call.
attach_image() {
  local image=$data/cold.img set size
  mnt=$work/cold
  mkdir -p "$mnt"
  if [ -f "$image.ready" ]; then
    loop=$(losetup --direct-io=on --find --show "$image")
    return
  fi
  # Room for what the trees take on the disk, with ext4's own and a margin, in whole MiB.
  size=$(du -s --block-size=1M $(for set in $sets; do echo "$data/$set/A" "$data/$set/B"; done) |
    awk '{ s += $1 } END { printf "%.0fM", s * 1.2 + 1024 }')
  echo "content-bench: writing the trees to $image ($size)" >&2
  rm -f "$image"
  truncate -s "$size" "$image"
  mkfs.ext4 -q -F "$image"
  loop=$(losetup --direct-io=on --find --show "$image")
  mount "$loop" "$mnt"
  for set in $sets; do cp -a "$data/$set" "$mnt/$set"; done
  umount "$mnt"
  touch "$image.ready"
}

# The largest file of a set's first tree, relative to the set's directory.
largest_file() {
  (cd "$data/$1" && find A -type f -printf '%s %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
}

cold() {
  local round tool set tools="floor-t16 compare compare-j16" probe cached
  attach_image
  for set in $sets; do
    : >"$work/samples"
    probe=$(largest_file "$set")
    for round in $(seq "$cold_runs"); do
      for tool in $tools; do
        mount "$loop" "$mnt"
        # Nothing of a file is in the cache once its file system is mounted anew.
        cached=$(fincore -b -n -o RES "$mnt/$set/$probe")
        [ "$cached" -eq 0 ] ||
          echo "content-bench: not cold: $cached bytes of $set/$probe cached after mounting" >&2
        run_tool "$tool" "$mnt/$set/A" "$mnt/$set/B"
        umount "$mnt"
      done
    done
    report "$set, cold cache (medians of $cold_runs rounds, each run on the image mounted anew):" \
      floor-t16 "$tools"
  done
  losetup -d "$loop"
  loop=""
}

echo "content-bench: $(nproc) cores, $(free -g | awk '/^Mem/ { print $2 }') GiB, commit $(git -C "$repo" rev-parse --short HEAD), load average $(cut -d' ' -f1-3 /proc/loadavg)"
for set in $sets; do
  make_set "$set"
  verify_set "$data/$set"
  echo "$set: $(find "$data/$set/A" -type f | wc -l) files, $(du -sh "$data/$set/A" | cut -f1) a side, $(wc -l <"$data/$set/planted") planted changes"
done
for set in $sets; do warm "$data/$set"; done
if [ "$cold" = yes ]; then
  if [ "$(id -u)" -eq 0 ]; then cold; else echo "content-bench: the cold cache needs root"; fi
fi
echo "content-bench: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
