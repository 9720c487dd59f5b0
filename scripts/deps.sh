#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the desk need
# and this machine lacks. Runs as root or through sudo; does nothing when all is there.
# `scripts/deps.sh --tests` also installs playwright-core from npm, which only the
# browser tests use (`make test`); `make run` and `make build` never fetch it.
set -euo pipefail
tests=no
[ "${1:-}" = "--tests" ] && tests=yes
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy libgtest-dev libgmock-dev
      libbenchmark-dev libncurses-dev libsodium-dev libsqlite3-dev sqlite3 tmux
      python3 python3-dbfread python3-dbf libdbd-xbase-perl cups cups-client
      libboost-dev nlohmann-json3-dev chromium libreoffice-calc-nogui libreoffice-base-drivers
      glusterfs-server glusterfs-client)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm for the browser tests, from Debian unless a node with npm is there.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
[ "$tests" = yes ] || exit 0
# playwright-core from npm drives Debian's chromium in the browser tests.
web="$(dirname "$0")/../tests/web"
if [ ! -d "$web/node_modules/playwright-core" ]; then
  echo "installing playwright-core for the browser tests"
  npm ci --prefix "$web" --no-audit --no-fund ||
    echo "playwright-core could not be installed: the browser tests will fail" >&2
fi
