#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the desk need
# and this machine lacks. Runs as root or through sudo; does nothing when all is there.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
      libbenchmark-dev libncurses-dev libsodium-dev libsqlite3-dev sqlite3 tmux
      python3 python3-dbfread python3-dbf libdbd-xbase-perl cups cups-client)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
