#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time on its seed corpus
# (tests/fixtures/fuzz/<target>/ when present): 20 seconds each, or FUZZ_SECONDS.
# A crash fails the run. Prints each target's executions (libFuzzer's "Done" line).
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
shopt -s nullglob
targets=("$dir"/fuzz-*)
[ ${#targets[@]} -eq 0 ] && { echo "no fuzz targets"; exit 0; }
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus=$(mktemp -d)
  seeds="tests/fixtures/fuzz/${name#fuzz-}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "== $name"
  "$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
