#!/bin/bash
# Puts NASA's Blue Marble Next Generation images of the Earth (monthly
# mosaics, equirectangular, 2048 x 1024, for January, March, May, July and
# August) into the user's data folder for orbvis, taking them out of
# Debian's gpredict package, which ships them, and NASA's Earth at night
# ("Earth's city lights", citylights.jpg, 2700 x 1350) out of Debian's
# marble-qt-data package. The packages are downloaded and unpacked in a
# scratch folder, not installed. The files are listed on standard output;
# the lines to put in the resources file ($XDG_CONFIG_HOME/orbvis/resources)
# go to standard error.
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
# Stöckli, NASA Goddard Space Flight Center); Earth's City Lights (Craig
# Mayhew and Robert Simmon, NASA GSFC, data from the DMSP).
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

# The night: a package without it leaves the day images in place.
night=""
lights=unpacked/usr/share/marble/data/maps/earth/citylights/citylights.jpg
if apt-get download marble-qt-data >&2 && dpkg-deb -x marble-qt-data_*.deb unpacked && [ -f "$lights" ]; then
  cp "$lights" "$dest/citylights.jpg"
  night="$dest/citylights.jpg"
  echo "$night"
else
  echo "get-blue-marble.sh: no citylights.jpg from marble-qt-data: day images only" >&2
fi

config="${XDG_CONFIG_HOME:-$HOME/.config}/orbvis/resources"
{
  echo "Lines for $config:"
  echo "orbvis*daymap:    $dest/nasa-bmng-%m_2048.jpg"
  [ -z "$night" ] || echo "orbvis*nightmap:  $night"
} >&2
