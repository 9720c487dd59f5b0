#!/usr/bin/env bash
# One installation on a real network file system, seen by two machines: a one-brick
# GlusterFS volume served at 127.0.0.2 (GlusterFS refuses 127.0.0.1) and mounted
# twice, each mount a client with its own cache and its own locks, as two machines
# are. On it: the station load with every second station on the second mount and
# stations killed at random, then its checks (every call once in the history, no
# reference twice, the counters, every index against its table); then the call
# stations' tests (two stations racing for one entry, importing one drop directory,
# taking references) with one station on each mount. The volume and the mounts are
# made with the options the README gives and removed at the end, also on failure.
#   two_mounts.sh BENCH_STATION_LOAD SCENARIOS_TESTS [stations calls kills]
# Exits 77 (skipped, one line) without root, /dev/fuse or GlusterFS.
set -uo pipefail
load=$1 scenarios=$2
stations=${3:-8} calls=${4:-200} kills=${5:-8}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the GlusterFS test needs root (it starts glusterd and mounts)"
[ -c /dev/fuse ] || skip "the GlusterFS test needs /dev/fuse"
for p in glusterd gluster mount.glusterfs; do
  command -v "$p" >/dev/null 2>&1 || skip "GlusterFS is not installed (scripts/deps.sh installs glusterfs-server and glusterfs-client)"
done

work=$(mktemp -d /tmp/virivu-gluster-XXXXXX)
vol="virivu$$"
brick="$work/brick" m1="$work/m1" m2="$work/m2"
mkdir -p "$brick" "$m1" "$m2"
started_glusterd=""
step() { echo "== $*"; }
# Every step has a hard time limit; a hung mount or server cannot hold the suite.
t() { local secs=$1; shift; timeout -k 5 "$secs" "$@"; }
cli() { t 60 gluster --mode=script "$@"; }

cleanup() {
  local rc=$?
  step "removing the mounts and the volume"
  for m in "$m1" "$m2"; do
    mountpoint -q "$m" && { t 30 umount "$m" || t 30 umount -l "$m"; }
  done
  if cli volume info "$vol" >/dev/null 2>&1; then
    cli volume stop "$vol" force >/dev/null 2>&1
    cli volume delete "$vol" >/dev/null 2>&1
  fi
  # The server's own scripts after a delete ask it a last question: let them end first.
  for _ in $(seq 50); do pgrep -f -- "--volname=$vol" >/dev/null || break; sleep 0.2; done
  if [ -n "$started_glusterd" ] && [ -s "$work/glusterd.pid" ]; then
    kill "$(cat "$work/glusterd.pid")" 2>/dev/null
  fi
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
trap 'exit 1' INT TERM

if ! cli volume list >/dev/null 2>&1; then
  step "starting glusterd"
  t 60 glusterd -p "$work/glusterd.pid" --log-file="$work/glusterd.log" || { echo "glusterd did not start"; exit 1; }
  started_glusterd=1
  for _ in $(seq 50); do cli volume list >/dev/null 2>&1 && break; sleep 0.2; done
fi
step "volume $vol, one brick at 127.0.0.2:$brick"
cli volume create "$vol" "127.0.0.2:$brick" force || exit 1
# The client's performance translators keep writes back and serve reads from their
# own caches; every station must see the others' writes once it holds the lock.
for o in write-behind flush-behind read-ahead io-cache quick-read open-behind stat-prefetch \
         readdir-ahead nl-cache; do
  cli volume set "$vol" "performance.$o" off >/dev/null || exit 1
done
cli volume start "$vol" || exit 1
opts=direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0
for m in "$m1" "$m2"; do
  step "mounting $m ($opts)"
  t 60 mount -t glusterfs -o "$opts" "127.0.0.2:/$vol" "$m" || exit 1
done
[ "$(stat -f -c %t "$m1")" = 65735546 ] || { echo "$m1 is not a FUSE mount"; exit 1; }
echo probe >"$m1/probe" && [ "$(cat "$m2/probe")" = probe ] || { echo "the mounts do not show one volume"; exit 1; }
rm -f "$m1/probe"

failed=0
step "station load: $stations stations x $calls calls, $kills kills, half on each mount"
if ! t 900 "$load" --at "$m1" --also "$m2" "$stations" "$calls" "$kills" | tee "$work/load.out"; then
  echo "FAILED: the station load"
  failed=1
  # The volume goes at the end: the installation as the load left it is kept on disk.
  kept=$(sed -n 's/^installation kept in //p' "$work/load.out")
  if [ -n "$kept" ] && [ -d "$kept" ]; then
    keep=$(mktemp -d /tmp/virivu-gluster-failed-XXXXXX)
    t 120 cp -a "$kept" "$keep/" && echo "installation copied to $keep"
  fi
fi
step "call stations, one on each mount"
TMPDIR="$m1" VIRIVU_ALSO_AT="$m2" t 600 "$scenarios" --gtest_filter='CallStations.*' --gtest_brief=1 ||
  { echo "FAILED: the call stations' tests over the two mounts"; failed=1; }
exit $failed
