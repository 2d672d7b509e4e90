#!/usr/bin/env bash
# Speed and memory of vantrel-compare on generated tree pairs, against the floor (a plain
# single-threaded walk that lists and stats everything once), find and rsync, all in one
# invocation and interleaved. Then each hard shape on its own. See bench/README.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
data=/work/bench-data
shm=/dev/shm/vantrel-bench
build=${VANTREL_BENCH_BUILD:-$repo/build-bench}
runs=5
sets="medium large"
shapes="bigdir-ext4 bigdir-tmpfs bigdir1m samename onebelow reversedtwins casedirs chain longchain longchain1k longchain4k records"
net=yes
net_runs=1
shape_runs=3
jobs=""
timeout_s=900
tools="floor floor-t15 compare-j1 compare compare-x compare-t find rsync"
cold=yes
cold_runs=3

usage() {
  cat <<EOF
usage: bench/run-bench.sh [options]
  --data DIR        generated trees (default $data; never inside the repository)
  --shm DIR         tree pairs that must be on tmpfs (default $shm)
  --build DIR       build directory (default \$VANTREL_BENCH_BUILD or $repo/build-bench)
  --runs N          timed runs of each tool per set, after one warm-up (default $runs)
  --sets "S..."     tree pairs for the comparison with other tools (default "$sets")
  --shapes "S..."   hard shapes timed alone (default "$shapes"; "" for none)
  --shape-runs N    timed runs per hard shape (default $shape_runs)
  --jobs N          also time vantrel-compare --jobs N
  --tools "T..."    among: $tools (default all)
  --timeout S       give up on one run after S seconds (default $timeout_s)
  --net yes|no      also time a pair over sshfs on the loopback (default $net; installs
                    openssh-server and sshfs, runs its own sshd on 127.0.0.1 as root only)
  --net-runs N      timed runs of each tool over sshfs, without a warm-up (default $net_runs)
  --cold yes|no     also time medium on a cold cache: an ext4 image attached through a loop
                    device with direct I/O, unmounted and mounted again before every run
                    (default $cold; root only)
  --cold-runs N     timed runs of each tool on the cold cache (default $cold_runs)
EOF
}

args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --data) data=$2; shift 2 ;;
    --shm) shm=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sets) sets=$2; shift 2 ;;
    --shapes) shapes=$2; shift 2 ;;
    --shape-runs) shape_runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --net) net=$2; shift 2 ;;
    --net-runs) net_runs=$2; shift 2 ;;
    --cold) cold=$2; shift 2 ;;
    --cold-runs) cold_runs=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

case "$(realpath -m "$data")/" in
  "$repo"/*) echo "run-bench: --data must be outside the repository" >&2; exit 2 ;;
esac

# A file system mounted in the host's mount namespace is copied into every namespace that
# another process makes meanwhile (a test in a private namespace, say), and there it outlives
# the unmount with its caches. The cold runs mount in a namespace of their own instead.
if [ "$cold" = yes ] && [ "$(id -u)" -eq 0 ] && [ -z "${VANTREL_RUN_BENCH_NS:-}" ]; then
  exec unshare --mount --propagation private env VANTREL_RUN_BENCH_NS=1 "$0" "${args[@]}"
fi

# --- tools -----------------------------------------------------------------------------------

missing=""
[ -x /usr/bin/time ] || missing="$missing time"
command -v rsync >/dev/null || missing="$missing rsync"
if [ "$net" = yes ]; then
  [ -x /usr/sbin/sshd ] || missing="$missing openssh-server"
  command -v sshfs >/dev/null || missing="$missing sshfs"
fi
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y --no-install-recommends $missing
fi

cmake -S "$repo" -B "$build" -DVANTREL_BUILD_GUI=OFF -DVANTREL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target vantrel-bench-gen vantrel-bench-floor \
  vantrel-bench-sort vantrel-compare >/dev/null
gen=$build/bench/vantrel-bench-gen
floor=$build/bench/vantrel-bench-floor
sort_levels=$build/bench/vantrel-bench-sort
compare=$build/src/cli/vantrel-compare

mkdir -p "$data"
data=$(realpath "$data")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
results=$data/results-$(date -u +%Y%m%dT%H%M%SZ).txt
# Twenty patterns of the kind a .gitignore holds, for compare-x: directories of tools and
# builds, objects and caches by their endings, editors' leftovers.
printf '%s\n' .git/ .svn/ .hg/ node_modules/ __pycache__/ '*.o' '*.obj' '*.pyc' '*.pyo' \
  '*.class' '*~' '*.swp' '*.tmp' .DS_Store Thumbs.db build/ dist/ target/ .cache/ '*.log' \
  >"$work/patterns"
exec > >(tee "$results")

# --- data ------------------------------------------------------------------------------------

# Directory of a set or shape; the tmpfs variant of the big directory lives under --shm.
set_dir() {
  case "$1" in
    bigdir-ext4) echo "$data/bigdir" ;;
    bigdir-tmpfs) echo "$shm/bigdir" ;;
    bigdir1m) echo "$data/bigdir1m" ;;
    longchain1k) echo "$data/longchain1000" ;;
    longchain4k) echo "$data/longchain4000" ;;
    *) echo "$data/$1" ;;
  esac
}

ensure_data() {
  local name=$1 dir kind
  dir=$(set_dir "$name")
  [ -f "$dir/planted.txt" ] && return 0
  kind=${name%-ext4}
  kind=${kind%-tmpfs}
  # planted.txt is written last, so without it this is an unfinished earlier generation; it is
  # removed only when it holds nothing but what the generator writes.
  if [ -e "$dir" ]; then
    if find "$dir" -mindepth 1 -maxdepth 1 ! -name a ! -name b ! -name planted.txt.part |
      grep -q .; then
      echo "run-bench: $dir holds something else than an unfinished pair; not touching it" >&2
      exit 2
    fi
    rm -rf "$dir"
  fi
  mkdir -p "$(dirname "$dir")"
  echo "generating $name in $dir" >&2
  case "$kind" in
    bigdir1m) "$gen" bigdir "$dir" --count 1000000 >&2 ;;
    longchain1k) "$gen" longchain "$dir" --count 1000 >&2 ;;
    longchain4k) "$gen" longchain "$dir" --count 4000 >&2 ;;
    netpair) "$gen" pair "$dir" --dirs 2000 --files 20000 >&2 ;;
    *) "$gen" "$kind" "$dir" >&2 ;;
  esac
}

# --- timing ----------------------------------------------------------------------------------

# Runs one tool on a pair; its stdout goes to $work/out, timings to $work/time as
# "wall user sys maxrss_kib". Returns the tool's exit status (124 on timeout).
run_tool() {
  local tool=$1 a=$2 b=$3 status=0
  local t=(/usr/bin/time -f "%e %U %S %M" -o "$work/time" timeout "$timeout_s")
  case "$tool" in
    floor) "${t[@]}" "$floor" "$a" "$b" >"$work/out" || status=$? ;;
    floor-t*) "${t[@]}" "$floor" --threads "${tool#floor-t}" "$a" "$b" >"$work/out" || status=$? ;;
    compare-j1) "${t[@]}" "$compare" -q --jobs 1 "$a" "$b" >"$work/out" || status=$? ;;
    compare) "${t[@]}" "$compare" -q "$a" "$b" >"$work/out" || status=$? ;;
    compare-x) "${t[@]}" "$compare" -q --exclude-from "$work/patterns" "$a" "$b" >"$work/out" ||
      status=$? ;;
    compare-t) "${t[@]}" "$compare" -q --times "$a" "$b" >"$work/out" || status=$? ;;
    compare-j*) "${t[@]}" "$compare" -q --jobs "${tool#compare-j}" "$a" "$b" >"$work/out" ||
      status=$? ;;
    find) "${t[@]}" find "$a" "$b" -printf '%s %p\n' >"$work/out" || status=$? ;;
    rsync) "${t[@]}" rsync -rn --size-only --delete -i "$a/" "$b/" >"$work/out" || status=$? ;;
  esac
  # time(1) writes "Command exited with non-zero status N" first when the tool fails.
  tail -n 1 "$work/time" >"$work/time.last"
  return $status
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Checks the report in $work/out against the set's planted records and the exit status.
# The first variant's report on a set becomes the reference; every later one must match it.
compare_with_reference() {
  if [ ! -f "$work/reference" ]; then
    cp "$work/out" "$work/reference"
  elif cmp -s "$work/reference" "$work/out"; then
    echo "    report byte-identical to the first variant's"
  else
    echo "    REPORT DIFFERS FROM THE FIRST VARIANT'S"
  fi
}

check_report() {
  check_report_against "$1/planted.txt" "$2"
}

# Runs the tool on the pair again: its report in $work/out must be the same bytes.
check_second_run() {
  cp "$work/out" "$work/first"
  run_tool "$1" "$2" "$3" || true
  if cmp -s "$work/first" "$work/out"; then
    echo "    report byte-identical on a second run ($(wc -c <"$work/out") bytes)"
  else
    echo "    REPORT DIFFERS BETWEEN RUNS"
  fi
}

# Prints the median over the rounds of the tool's wall time over compare's, when both ran:
# each round ran them in turn, so each ratio is of a pair taken under the same load.
print_round_ratio() {
  local tool=$1 what=$2
  [[ " $tools " == *" $tool "* && " $tools " == *" compare "* ]] || return 0
  paste <(awk -v t="$tool" '$1 == t { print $2 }' "$work/samples") \
    <(awk '$1 == "compare" { print $2 }' "$work/samples") |
    awk '{ print $1 / $2 }' | median |
    awk -v w="$what" -v t="$tool" \
      '{ printf "  %s: %s / compare = %.3f (median of the rounds)\n", w, t, $1 }'
}

check_report_against() {
  local planted=$1 status=$2 expected=0 verdict
  if awk -F'\t' '$1 == "count" && $3 != 0 { found = 1 } END { exit !found }' "$planted"; then
    expected=1
  fi
  verdict=$("$gen" verify "$planted" "$work/out") || true
  printf '%s\n' "$verdict" | sed 's/^/    /'
  if [ "$status" != "$expected" ]; then
    echo "    EXIT STATUS $status, expected $expected"
  else
    echo "    exit status $status as expected"
  fi
}

# --- a network mount: sshfs over the loopback ------------------------------------------------

# A throwaway sshd on 127.0.0.1 with keys made for this run only, and an sshfs mount of the
# data directory through it without caches, so that every listing and stat is a round trip.
net_port=""
net_mnt=""
net_start() {
  local ssh=$work/ssh tries
  mkdir -p "$ssh" /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh/id"
  cp "$ssh/id.pub" "$ssh/authorized_keys"
  net_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '%s\n' "ListenAddress 127.0.0.1" "Port $net_port" "HostKey $ssh/host_key" \
    "AuthorizedKeysFile $ssh/authorized_keys" "PidFile $ssh/sshd.pid" \
    "PasswordAuthentication no" "KbdInteractiveAuthentication no" \
    "PermitRootLogin prohibit-password" "StrictModes no" "UsePAM no" \
    "Subsystem sftp internal-sftp" >"$ssh/sshd_config"
  /usr/sbin/sshd -f "$ssh/sshd_config" -E "$ssh/sshd.log"
  net_mnt=$work/mnt
  mkdir -p "$net_mnt"
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    if sshfs -p "$net_port" -o IdentityFile="$ssh/id",StrictHostKeyChecking=no \
      -o UserKnownHostsFile=/dev/null,BatchMode=yes,dir_cache=no \
      -o attr_timeout=0,entry_timeout=0,negative_timeout=0 \
      "$(id -un)@127.0.0.1:$data" "$net_mnt" 2>"$ssh/sshfs.log"; then
      return 0
    fi
    sleep 0.5
  done
  sed 's/^/  /' "$ssh/sshfs.log" "$ssh/sshd.log"
  return 1
}

net_stop() {
  if [ -n "$net_mnt" ] && mountpoint -q "$net_mnt"; then
    fusermount3 -u "$net_mnt" 2>/dev/null || fusermount -u "$net_mnt" 2>/dev/null ||
      umount "$net_mnt"
  fi
  if [ -f "$work/ssh/sshd.pid" ]; then
    kill "$(cat "$work/ssh/sshd.pid")" 2>/dev/null || true
    rm -f "$work/ssh/sshd.pid"
  fi
}

# Every tool once per round over the mount, without a warm-up: with the caches off a second
# run costs as much as the first.
net_bench() {
  local dir a b planted tool status wall floor16 r
  local net_tools="floor floor-t16 compare-j1 compare compare-j16"
  ensure_data netpair
  dir=$(set_dir netpair)
  if [ "$(id -u)" != 0 ]; then
    echo "== sshfs: skipped, the throwaway sshd needs root"
    return 0
  fi
  if ! net_start; then
    echo "== sshfs: could not mount through the throwaway sshd (see above); skipped"
    net_stop
    return 0
  fi
  a=$net_mnt/netpair/a
  b=$net_mnt/netpair/b
  planted=$work/net-planted.txt
  sed -e "s#^root1\t.*#root1\t$a/#" -e "s#^root2\t.*#root2\t$b/#" "$dir/planted.txt" >"$planted"
  echo
  echo "== sshfs over the loopback: $(grep '^# tree 1' "$dir/planted.txt" | cut -c3-)"
  rm -f "$work/reference"
  : >"$work/samples"
  for ((r = 1; r <= net_runs; r++)); do
    for tool in $net_tools; do
      status=0
      run_tool "$tool" "$a" "$b" || status=$?
      echo "$tool $(cat "$work/time.last")" >>"$work/samples"
      if [ "$r" = 1 ] && [[ "$tool" == compare* ]]; then
        echo "  $tool: exit $status"
        check_report_against "$planted" "$status"
        compare_with_reference
      fi
    done
  done
  floor16=$(awk '$1 == "floor-t16" { print $2 }' "$work/samples" | median)
  printf '  %-16s %8s %8s %8s %9s %11s\n' tool "wall s" "user s" "sys s" "RSS MiB" "x floor-t16"
  for tool in $net_tools; do
    wall=$(awk -v t="$tool" '$1 == t { print $2 }' "$work/samples" | median)
    printf '  %-16s %8.2f %8.2f %8.2f %9.1f %11.2f\n' "$tool" "$wall" \
      "$(awk -v t="$tool" '$1 == t { print $3 }' "$work/samples" | median)" \
      "$(awk -v t="$tool" '$1 == t { print $4 }' "$work/samples" | median)" \
      "$(awk -v t="$tool" '$1 == t { print $5 / 1024 }' "$work/samples" | median)" \
      "$(awk -v w="$wall" -v f="$floor16" 'BEGIN { print (f > 0 ? w / f : 0) }')"
  done
  echo "  (medians of $net_runs runs; floor-t16 is the floor walk on 16 threads)"
  net_stop
}

# --- sets: every tool, interleaved -----------------------------------------------------------

[ -n "$jobs" ] && tools="$tools compare-j$jobs"
echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))," \
  "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory; data on $(df --output=fstype "$data" | tail -1)"
echo "vantrel-compare: $($compare --version 2>/dev/null | head -1), commit $(git -C "$repo" rev-parse --short HEAD)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
trap 'net_stop; cold_stop; echo; echo "load average at the end: $(cut -d" " -f1-3 /proc/loadavg); results in $results"; rm -rf "$work"' EXIT

for set in $sets; do
  ensure_data "$set"
  dir=$(set_dir "$set")
  a=$dir/a
  b=$dir/b
  echo
  echo "== $set: $(grep '^# tree 1' "$dir/planted.txt" | cut -c3-)"
  : >"$work/samples"
  rm -f "$work/reference"
  echo "  warm-up and checks"
  for tool in $tools; do
    status=0
    run_tool "$tool" "$a" "$b" || status=$?
    case "$tool" in
      compare-x)
        # The patterns leave out some of what was planted: only the run's sameness is checked.
        echo "  $tool: exit $status, with the patterns of $work/patterns"
        check_second_run "$tool" "$a" "$b"
        ;;
      compare-t)
        # The generator writes tree 2 right after tree 1, so a pair's times are apart by about
        # the time tree 1 took to write: the records checked are the planted ones, and the time
        # records are counted (none while that took less than the tolerance of 2 seconds).
        echo "  $tool: exit $status"
        check_report "$dir" "$status"
        echo "    $(awk '/FILE TIME ERRORS/ { on = 1 } /OPTIONS IN FORCE/ { on = 0 }
          on && /^While/ { n++ } END { print n + 0 }' "$work/out") time records"
        ;;
      compare*)
        echo "  $tool: exit $status"
        check_report "$dir" "$status"
        compare_with_reference
        check_second_run "$tool" "$a" "$b"
        ;;
      floor) sed 's/^/  floor: /' "$work/out" ;;
    esac
  done
  for ((r = 1; r <= runs; r++)); do
    for tool in $tools; do
      run_tool "$tool" "$a" "$b" >/dev/null 2>&1 || true
      echo "$tool $(cat "$work/time.last")" >>"$work/samples"
    done
  done
  printf '  %-16s %8s %8s %8s %9s %8s %9s\n' tool "wall s" "user s" "sys s" "RSS MiB" \
    "x floor" "CPU/floor"
  floor_wall=$(awk '$1 == "floor" { print $2 }' "$work/samples" | median)
  floor_cpu=$(awk '$1 == "floor" { print $3 + $4 }' "$work/samples" | median)
  for tool in $tools; do
    wall=$(awk -v t="$tool" '$1 == t { print $2 }' "$work/samples" | median)
    user=$(awk -v t="$tool" '$1 == t { print $3 }' "$work/samples" | median)
    sys=$(awk -v t="$tool" '$1 == t { print $4 }' "$work/samples" | median)
    cpu=$(awk -v t="$tool" '$1 == t { print $3 + $4 }' "$work/samples" | median)
    rss=$(awk -v t="$tool" '$1 == t { print $5 / 1024 }' "$work/samples" | median)
    printf '  %-16s %8.2f %8.2f %8.2f %9.1f %8.2f %9.2f\n' "$tool" "$wall" "$user" "$sys" "$rss" \
      "$(awk -v w="$wall" -v f="$floor_wall" 'BEGIN { print (f > 0 ? w / f : 0) }')" \
      "$(awk -v c="$cpu" -v f="$floor_cpu" 'BEGIN { print (f > 0 ? c / f : 0) }')"
  done
  echo "  (medians of $runs runs; x floor = wall time / floor's wall time, CPU = user + sys)"
  print_round_ratio compare-x "twenty exclusion patterns"
  print_round_ratio compare-t "modification times"
done

# --- hard shapes: vantrel-compare alone ------------------------------------------------------

[ -n "$shapes" ] && echo && echo "== hard shapes, vantrel-compare alone (medians of $shape_runs runs after a warm-up)"
for shape in $shapes; do
  ensure_data "$shape"
  dir=$(set_dir "$shape")
  echo "-- $shape: $(sed -n 3p "$dir/planted.txt" | cut -c3-)," \
    "$(df --output=fstype "$dir" | tail -1)"
  rm -f "$work/reference"
  for tool in compare-j1 compare ${jobs:+compare-j$jobs}; do
    status=0
    run_tool "$tool" "$dir/a" "$dir/b" || status=$?
    if [ "$status" = 124 ]; then
      echo "  $tool: TIMEOUT after $timeout_s s"
      continue
    fi
    echo "  $tool: warm-up $(awk '{ printf "%.2f s, %.1f MiB", $1, $4 / 1024 }' "$work/time.last"), exit $status"
    check_report "$dir" "$status"
    compare_with_reference
    : >"$work/samples"
    for ((r = 1; r <= shape_runs; r++)); do
      run_tool "$tool" "$dir/a" "$dir/b" >/dev/null 2>&1 || true
      cat "$work/time.last" >>"$work/samples"
    done
    printf '  %-16s wall %7.2f s  user %7.2f s  sys %7.2f s  peak RSS %7.1f MiB\n' "$tool" \
      "$(awk '{ print $1 }' "$work/samples" | median)" "$(awk '{ print $2 }' "$work/samples" | median)" \
      "$(awk '{ print $3 }' "$work/samples" | median)" "$(awk '{ print $4 / 1024 }' "$work/samples" | median)"
    echo "$shape $tool $(awk '{ print $1 }' "$work/samples" | median)" >>"$work/shape-walls"
  done
done
# Deep trees are linear when four times the depth takes at most four times as long.
if [ -f "$work/shape-walls" ]; then
  for tool in compare-j1 compare; do
    awk -v t="$tool" '$2 == t && $1 == "longchain1k" { a = $3 } $2 == t && $1 == "longchain4k" { b = $3 }
      END { if (a > 0 && b > 0) printf "  chains of 255-byte names, %s: 4,000 levels / 1,000 levels = %.2f\n", t, b / a }' \
      "$work/shape-walls"
  done
fi

# --- the network mount -----------------------------------------------------------------------

[ "$net" = yes ] && net_bench

# --- a cold cache ------------------------------------------------------------------------------

# medium on an ext4 image of its own, attached through a loop device with direct I/O so that
# the image's file is not cached either, and unmounted and mounted again before every run:
# each run starts with nothing of the tree in memory, as the first check of a backup drive
# does. No cache of the machine is dropped.
cold_dev=""
cold_mnt=""
cold_stop() {
  if [ -n "$cold_mnt" ] && mountpoint -q "$cold_mnt"; then umount "$cold_mnt"; fi
  if [ -n "$cold_dev" ]; then losetup -d "$cold_dev" 2>/dev/null || true; fi
  cold_dev=""
}

cold_bench() {
  local img=$data/cold-medium.img tool r status wall floor16
  local cold_tools="floor floor-t6 floor-t16 find compare"
  if [ "$(id -u)" != 0 ]; then
    echo "== cold cache: skipped, mounting an image needs root"
    return 0
  fi
  cold_mnt=$work/cold
  mkdir -p "$cold_mnt"
  if [ ! -f "$img.ready" ]; then
    echo "generating medium on a cold-cache image in $img" >&2
    rm -f "$img"
    truncate -s 3G "$img"
    mkfs.ext4 -q -F -N 1200000 "$img"
    cold_dev=$(losetup --direct-io=on -f --show "$img")
    mount "$cold_dev" "$cold_mnt"
    "$gen" medium "$cold_mnt/medium" >&2
    umount "$cold_mnt"
    touch "$img.ready"
  else
    cold_dev=$(losetup --direct-io=on -f --show "$img")
  fi
  echo
  echo "== cold cache: medium on ext4 through $cold_dev (direct I/O), mounted anew before every run"
  : >"$work/samples"
  rm -f "$work/reference"
  for ((r = 1; r <= cold_runs; r++)); do
    for tool in $cold_tools; do
      mount "$cold_dev" "$cold_mnt"
      status=0
      run_tool "$tool" "$cold_mnt/medium/a" "$cold_mnt/medium/b" || status=$?
      echo "$tool $(cat "$work/time.last")" >>"$work/samples"
      if [ "$r" = 1 ] && [ "$tool" = compare ]; then
        echo "  $tool: exit $status"
        sed -e "s#^root1\t.*#root1\t$cold_mnt/medium/a/#" -e "s#^root2\t.*#root2\t$cold_mnt/medium/b/#" \
          "$cold_mnt/medium/planted.txt" >"$work/cold-planted.txt"
        check_report_against "$work/cold-planted.txt" "$status"
      fi
      umount "$cold_mnt"
    done
  done
  floor16=$(awk '$1 == "floor-t16" { print $2 }' "$work/samples" | median)
  printf '  %-16s %8s %8s %8s %9s %11s\n' tool "wall s" "user s" "sys s" "RSS MiB" "x floor-t16"
  for tool in $cold_tools; do
    wall=$(awk -v t="$tool" '$1 == t { print $2 }' "$work/samples" | median)
    printf '  %-16s %8.2f %8.2f %8.2f %9.1f %11.2f\n' "$tool" "$wall" \
      "$(awk -v t="$tool" '$1 == t { print $3 }' "$work/samples" | median)" \
      "$(awk -v t="$tool" '$1 == t { print $4 }' "$work/samples" | median)" \
      "$(awk -v t="$tool" '$1 == t { print $5 / 1024 }' "$work/samples" | median)" \
      "$(awk -v w="$wall" -v f="$floor16" 'BEGIN { print (f > 0 ? w / f : 0) }')"
  done
  echo "  (medians of $cold_runs rounds, every tool once a round, each on a freshly mounted image)"
  cold_stop
}

[ "$cold" = yes ] && cold_bench

# --- the sort alone ----------------------------------------------------------------------------

echo
echo "== the level sort alone, in memory (one run each)"
"$sort_levels" | sed 's/^/  /'
