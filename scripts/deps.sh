#!/bin/bash
# Installs the Debian 12 packages that building and testing orbvis need,
# skipping what is already there. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libbenchmark-dev
  libpng-dev libx11-dev libxt-dev
  libgif-dev
  xvfb x11-xserver-utils xfonts-base xfonts-75dpi
  clang libclang-rt-14-dev
  python3 python3-pil
  groff-base mandoc
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "installing: ${missing[*]}" >&2
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
