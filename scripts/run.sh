#!/usr/bin/env bash
# `make run`: the desk on a demo installation, made once.
set -euo pipefail
build=${1:-build}; demo=${2:-demo}
root=$(pwd)
if [ ! -e "$demo" ] && [ -x "$build/virivu-setup" ]; then
  "$build/virivu-setup" "$demo" --demo
fi
if [ -x "$build/virivu" ]; then
  mkdir -p "$demo"; cd "$demo"; exec "$root/$build/virivu"
fi
echo "The desk itself is not built yet. Built so far:"
ls "$build" | grep -E '^(virivu|bench-)' || echo "(no programs yet)"
