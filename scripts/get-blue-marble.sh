#!/bin/bash
# Puts NASA's Blue Marble Next Generation images of the Earth (monthly
# mosaics, equirectangular, 2048 x 1024, for January, March, May, July and
# August) into the user's data folder for orbvis, taking them out of
# Debian's gpredict package, which ships them. The package is downloaded
# and unpacked in a scratch folder, not installed.
#
#   get-blue-marble.sh            into ${XDG_DATA_HOME:-~/.local/share}/orbvis
#   get-blue-marble.sh FOLDER     into FOLDER
#
# Then, for example:
#   orbvis -daymap ~/.local/share/orbvis/nasa-bmng-%m_2048.jpg
# ("%m" is the month of the picture; the nearest month there is stands in
# for the others).
#
# Images: NASA Earth Observatory, Blue Marble Next Generation (Reto
# Stöckli, NASA Goddard Space Flight Center).
set -euo pipefail

dest="${1:-${XDG_DATA_HOME:-$HOME/.local/share}/orbvis}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Run as root, apt downloads as its own user _apt, which must be able to
# write here (else it warns and downloads as root after all).
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chown _apt "$scratch"
fi
cd "$scratch"
apt-get download gpredict >&2
dpkg-deb -x gpredict_*.deb unpacked
maps=unpacked/usr/share/pixmaps/gpredict/maps
shopt -s nullglob
images=("$maps"/nasa-bmng-*_2048.jpg)
if [ ${#images[@]} -eq 0 ]; then
  echo "get-blue-marble.sh: no Blue Marble images in this gpredict package" >&2
  exit 1
fi
mkdir -p "$dest"
cp "${images[@]}" "$dest/"
for f in "${images[@]}"; do echo "$dest/$(basename "$f")"; done
