#!/usr/bin/env bash
# The house style (.clang-format at the top of the tree) over every C++ file of src/,
# tests/ and bench/.
#   scripts/format.sh            formats every file in place
#   scripts/format.sh --check    changes nothing; prints each place that differs from
#                                the style and fails when there is one (`make test`)
set -euo pipefail
cd "$(dirname "$0")/.."
check=no
[ "${1:-}" = "--check" ] && check=yes
format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$format" >/dev/null 2>&1; then
  echo "$format is not installed (scripts/deps.sh installs it)"
  exit 1
fi
jobs="$(nproc)"
list() { find src tests bench -path '*/node_modules' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
count="$(list | tr -cd '\0' | wc -c)"
if [ "$check" = no ]; then
  list | xargs -0 -P "$jobs" -n 16 "$format" -i
  echo "clang-format: $count files formatted"
  exit 0
fi
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
list | xargs -0 "$format" --dry-run --Werror >"$out" 2>&1 || status=$?
bad="$(grep -c 'error: code should be clang-formatted' "$out" || true)"
head -n 200 "$out"
if [ "$status" -ne 0 ]; then
  files="$(grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' "$out" | cut -d: -f1 | sort -u | wc -l)"
  echo "clang-format: $bad places in $files of $count files differ from .clang-format (scripts/format.sh formats them)"
  exit 1
fi
echo "clang-format: $count files as .clang-format has them"
