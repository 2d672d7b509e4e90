#!/usr/bin/env bash
# Trees that are not here: a tree compared with its own listing against the tree compared
# with itself, the time and size of --save-listing, and a tree over ssh to a throwaway sshd on
# the loopback against the same pair compared locally, the one-thread floor, rsync over the
# same ssh and, where sshfs is installed, a default sshfs mount through the same sshd. Warm
# cache, the ways of each part alternated round by round, medians. See bench/README.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
data=/work/bench-data
build=${VANTREL_BENCH_BUILD:-$repo/build-bench}
runs=5
listing_set=large
ssh_set=medium
sshfs=yes
sshfs_runs=3
timeout_s=900

usage() {
  cat <<EOF
usage: bench/listing-bench.sh [options]
  --data DIR          generated trees (default $data, shared with run-bench.sh; never inside
                      the repository)
  --build DIR         build directory (default \$VANTREL_BENCH_BUILD or $repo/build-bench)
  --runs N            timed rounds of each part, after one warm-up round (default $runs)
  --listing-set S     tree pair of the listing part (default $listing_set; "" for none)
  --ssh-set S         tree pair of the ssh part (default $ssh_set; "" for none)
  --sshfs yes|no      also time the ssh part's pair over a default sshfs mount (default $sshfs;
                      skipped with a message where sshfs is missing: apt-get install sshfs)
  --sshfs-runs N      of the rounds, how many also time sshfs, each on a fresh mount
                      (default $sshfs_runs)
  --timeout S         give up on one run after S seconds (default $timeout_s)
The ssh part runs its own sshd on 127.0.0.1 on a free port, with a host key and a client
key made for the run, and stops it by its process id at the end; it needs openssh-server
and openssh-client (and root, for the server to log in as the user running this).
EOF
}

while [ $# -gt 0 ]; do
  case "$1" in
    --data) data=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --listing-set) listing_set=$2; shift 2 ;;
    --ssh-set) ssh_set=$2; shift 2 ;;
    --sshfs) sshfs=$2; shift 2 ;;
    --sshfs-runs) sshfs_runs=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

case "$(realpath -m "$data")/" in
  "$repo"/*) echo "listing-bench: --data must be outside the repository" >&2; exit 2 ;;
esac
for tool in /usr/bin/time rsync ssh ssh-keygen /usr/sbin/sshd python3; do
  command -v "$tool" >/dev/null || { echo "listing-bench: $tool is needed" >&2; exit 2; }
done

cmake -S "$repo" -B "$build" -DVANTREL_BUILD_GUI=OFF -DVANTREL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 5 --target vantrel-bench-gen vantrel-bench-floor vantrel-compare \
  >/dev/null
gen=$build/bench/vantrel-bench-gen
floor=$build/bench/vantrel-bench-floor
compare=$build/src/cli/vantrel-compare

mkdir -p "$data"
data=$(realpath "$data")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-listing-bench.XXXXXX")
sshd_pid=""
mnt=$work/mnt
cleanup() {
  if mountpoint -q "$mnt" 2>/dev/null; then
    fusermount3 -u "$mnt" 2>/dev/null || fusermount -u "$mnt" 2>/dev/null || umount "$mnt"
  fi
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  echo
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -rf "$work"
}
trap cleanup EXIT

# --- data ------------------------------------------------------------------------------------

# planted.txt is written last: a pair without it is an unfinished generation, removed only when
# it holds nothing but what the generator writes.
ensure_data() {
  local dir=$data/$1
  [ -f "$dir/planted.txt" ] && return 0
  if [ -e "$dir" ]; then
    if find "$dir" -mindepth 1 -maxdepth 1 ! -name a ! -name b ! -name planted.txt.part |
      grep -q .; then
      echo "listing-bench: $dir holds something else than an unfinished pair" >&2
      exit 2
    fi
    rm -rf "$dir"
  fi
  echo "generating $1 in $dir" >&2
  "$gen" "$1" "$dir" >&2
}

# --- timing ----------------------------------------------------------------------------------

# Runs one way as "name command..." with its stdout in $work/out, and appends
# "name wall user sys maxrss_kib" to $work/samples. Returns the command's exit status.
timed() {
  local name=$1 status=0
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" timeout "$timeout_s" "$@" >"$work/out" ||
    status=$?
  echo "$name $(tail -n 1 "$work/time")" >>"$work/samples"
  return $status
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

field() { awk -v t="$1" -v f="$2" '$1 == t { print $f }' "$work/samples" | median; }

# The median over the rounds of each round's wall time of one way over another's: the ways of
# a round ran next to each other, so a change in the machine's load mostly cancels out.
round_ratio() {
  awk -v n="$1" -v d="$2" '$1 == n { a[++i] = $2 } $1 == d { b[++j] = $2 }
    END { for (k = 1; k <= i && k <= j; k++) if (b[k] > 0) printf "%.2f\n", a[k] / b[k] }' \
    "$work/samples" | median
}

table() {
  local name wall
  printf '  %-22s %8s %8s %8s %9s\n' way "wall s" "user s" "sys s" "RSS MiB"
  for name in "$@"; do
    wall=$(field "$name" 2)
    [ "$wall" = - ] && continue
    printf '  %-22s %8.3f %8.2f %8.2f %9.1f\n' "$name" "$wall" "$(field "$name" 3)" \
      "$(field "$name" 4)" "$(awk -v k="$(field "$name" 5)" 'BEGIN { print k / 1024 }')"
  done
}

# The records of a run as one line each (--format tsv), counted; every way of a pair must
# count the same before anything is timed.
record_count() {
  local status=0
  timeout "$timeout_s" "$@" >"$work/records" 2>"$work/records.err" || status=$?
  if [ "$status" -gt 1 ]; then
    echo "listing-bench: exit $status from $*:" >&2
    sed 's/^/  /' "$work/records.err" >&2
    exit 2
  fi
  # The first line names the fields.
  echo $(($(wc -l <"$work/records") - 1))
}

expect_counts() {
  local what=$1 expected=$2 name count
  shift 2
  for name in "$@"; do
    count=${name#*=}
    if [ "$count" != "$expected" ]; then
      echo "listing-bench: $what: ${name%%=*} gives $count records, not $expected" >&2
      exit 2
    fi
    echo "  ${name%%=*}: $count records"
  done
}

echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')),"\
  "$(free -g | awk '/^Mem:/ { print $2 }') GiB memory; data on $(df --output=fstype "$data" | tail -1)"
echo "vantrel-compare: $($compare --version 2>/dev/null | head -1), commit $(git -C "$repo" rev-parse --short HEAD)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- a tree against its own listing ----------------------------------------------------------

listing_part() {
  local dir=$data/$1 a b la lb entries bytes r
  ensure_data "$1"
  a=$dir/a
  b=$dir/b
  la=$work/$1-a.listing
  lb=$work/$1-b.listing
  echo
  echo "== listings of $1: $(grep '^# tree 1' "$dir/planted.txt" | cut -c3-)"
  "$compare" -q --save-listing "$la" "$a"
  "$compare" -q --save-listing "$lb" "$b"
  entries=$(find "$a" -mindepth 1 | wc -l)
  bytes=$(stat -c %s "$la")
  echo "  listing of tree 1: $bytes bytes for $entries entries," \
    "$(awk -v b="$bytes" -v e="$entries" 'BEGIN { printf "%.1f", b / e }') bytes an entry;" \
    "the tree takes $(du -s --block-size=1 "$a" | cut -f1) bytes on disk" \
    "($(du -s --apparent-size --block-size=1 "$a" | cut -f1) bytes of files' lengths)"
  expect_counts "tree 1 against itself" 0 \
    "tree=$(record_count "$compare" -q --format tsv "$a" "$a")" \
    "listing=$(record_count "$compare" -q --format tsv "$a" "$la")"
  expect_counts "tree 1 against tree 2" \
    "$(awk -F'\t' '$1 == "count" { n += $3 } END { print n + 0 }' "$dir/planted.txt")" \
    "tree=$(record_count "$compare" -q --format tsv "$a" "$b")" \
    "listing 2=$(record_count "$compare" -q --format tsv "$a" "$lb")" \
    "listing 1=$(record_count "$compare" -q --format tsv "$la" "$b")"
  : >"$work/samples"
  for ((r = 0; r <= runs; r++)); do
    [ "$r" = 1 ] && : >"$work/samples"
    timed self-tree "$compare" -q "$a" "$a" || true
    timed self-listing "$compare" -q "$a" "$la" || true
    timed pair-tree "$compare" -q "$a" "$b" || true
    timed pair-listing "$compare" -q "$a" "$lb" || true
    timed save-listing "$compare" -q --save-listing "$work/again.listing" "$a" || true
    timed floor-1-tree "$floor" "$a" || true
    timed compare-1-tree "$compare" -q "$a" "$work/empty" || true
  done
  table self-tree self-listing pair-tree pair-listing save-listing floor-1-tree compare-1-tree
  echo "  (medians of $runs rounds after a warm-up; the ratios are medians of each round's)"
  echo "  tree 1 against its listing / against itself: $(round_ratio self-listing self-tree)x"
  echo "  tree 1 against listing 2 / against tree 2:   $(round_ratio pair-listing pair-tree)x"
  echo "  --save-listing of tree 1 / floor on tree 1:  $(round_ratio save-listing floor-1-tree)x"
  echo "  --save-listing of tree 1 / tree 1 against an empty directory:" \
    "$(round_ratio save-listing compare-1-tree)x"
  rm -f "$la" "$lb" "$work/again.listing"
}

# --- a tree over ssh -------------------------------------------------------------------------

ssh_start() {
  local keys=$work/ssh port
  mkdir -p "$keys" /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$keys/host"
  ssh-keygen -q -t ed25519 -N '' -f "$keys/client"
  cp "$keys/client.pub" "$keys/authorized"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '%s\n' "ListenAddress 127.0.0.1" "Port $port" "HostKey $keys/host" \
    "AuthorizedKeysFile $keys/authorized" "PidFile none" "PasswordAuthentication no" \
    "KbdInteractiveAuthentication no" "PermitRootLogin prohibit-password" "StrictModes no" \
    "UsePAM no" "Subsystem sftp internal-sftp" >"$keys/sshd_config"
  /usr/sbin/sshd -D -e -f "$keys/sshd_config" 2>"$keys/sshd.log" &
  sshd_pid=$!
  printf '%s\n' "Host localhost" "  HostName 127.0.0.1" "  Port $port" \
    "  IdentityFile $keys/client" "  IdentitiesOnly yes" "  StrictHostKeyChecking no" \
    "  UserKnownHostsFile /dev/null" "  BatchMode yes" "  LogLevel ERROR" >"$keys/ssh_config"
  printf '#!/bin/sh\nexec ssh -F %s "$@"\n' "$keys/ssh_config" >"$keys/ssh"
  chmod 755 "$keys/ssh"
  for _ in $(seq 50); do
    "$keys/ssh" localhost true 2>/dev/null && return 0
    sleep 0.2
  done
  echo "listing-bench: the throwaway sshd cannot be reached; its log:" >&2
  sed 's/^/  /' "$keys/sshd.log" >&2
  exit 2
}

sshfs_mount() {
  mkdir -p "$mnt"
  sshfs -F "$work/ssh/ssh_config" "localhost:$1" "$mnt"
}

sshfs_unmount() {
  fusermount3 -u "$mnt" 2>/dev/null || fusermount -u "$mnt" 2>/dev/null || umount "$mnt"
}

ssh_part() {
  local dir=$data/$1 a b expected r with_sshfs=no
  ensure_data "$1"
  a=$dir/a
  b=$dir/b
  ssh_start
  export VANTREL_SSH=$work/ssh/ssh
  local remote=(--remote-command "$compare" "localhost:$a")
  local rsync_ssh="ssh -F $work/ssh/ssh_config"
  if [ "$sshfs" = yes ]; then
    if command -v sshfs >/dev/null; then
      with_sshfs=yes
    else
      echo "  sshfs is not installed (apt-get install sshfs): its way is skipped"
    fi
  fi
  echo
  echo "== $1 over ssh on the loopback: $(grep '^# tree 1' "$dir/planted.txt" | cut -c3-)"
  expected=$(record_count "$compare" -q --format tsv "$a" "$b")
  local counts=("ssh=$(record_count "$compare" -q --format tsv "${remote[@]}" "$b")")
  if [ "$with_sshfs" = yes ]; then
    sshfs_mount "$a"
    counts+=("sshfs=$(record_count "$compare" -q --format tsv "$mnt" "$b")")
    sshfs_unmount
  fi
  expect_counts "tree 1 against tree 2" "$expected" "local=$expected" "${counts[@]}"
  "$compare" -q "$a" "$b" >"$work/out" || true
  "$gen" verify "$dir/planted.txt" "$work/out" | sed 's/^/  local: /'
  # rsync names every entry below a missing directory and tells names apart by letter case,
  # so its count is its own; it must end without an error.
  rsync -rn --size-only --delete -i -e "$rsync_ssh" "localhost:$a/" "$b/" >"$work/out"
  echo "  rsync over ssh: $(wc -l <"$work/out") items, exit 0"
  : >"$work/samples"
  for ((r = 0; r <= runs; r++)); do
    [ "$r" = 1 ] && : >"$work/samples"
    timed local "$compare" -q "$a" "$b" || true
    timed ssh "$compare" -q "${remote[@]}" "$b" || true
    timed floor-1-thread "$floor" "$a" "$b" || true
    timed rsync-ssh rsync -rn --size-only --delete -i -e "$rsync_ssh" "localhost:$a/" "$b/" ||
      true
    # A default mount caches what it has read for a while: every timed run gets a fresh one.
    if [ "$with_sshfs" = yes ] && [ "$r" -ge 1 ] && [ "$r" -le "$sshfs_runs" ]; then
      sshfs_mount "$a"
      timed sshfs "$compare" -q "$mnt" "$b" || true
      sshfs_unmount
    fi
  done
  table local ssh floor-1-thread rsync-ssh sshfs
  echo "  (medians of $runs rounds after a warm-up, sshfs in the first $sshfs_runs of them on a"
  echo "  fresh default mount each; user and sys are this side's processes only; the ratios"
  echo "  are medians of each round's)"
  echo "  ssh / local:          $(round_ratio ssh local)x"
  echo "  ssh / floor-1-thread: $(round_ratio ssh floor-1-thread)x"
  echo "  rsync-ssh / ssh:      $(round_ratio rsync-ssh ssh)x"
  if [ "$with_sshfs" = yes ]; then echo "  sshfs / ssh:          $(round_ratio sshfs ssh)x"; fi
  kill "$sshd_pid"
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=""
}

mkdir -p "$work/empty"
if [ -n "$listing_set" ]; then listing_part "$listing_set"; fi
if [ -n "$ssh_set" ]; then ssh_part "$ssh_set"; fi
