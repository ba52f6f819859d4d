#!/bin/bash
# Installs the Debian 12 packages orbvis needs, skipping what is already
# there. Runs apt-get through sudo when not root.
#   deps.sh        what building and running the program needs
#   deps.sh test   that, and what the test suite needs besides
set -euo pipefail

# Building and running: compiler, CMake, libpng, zlib, libdeflate, libjpeg, Xlib (with its XCB
# side for the connection's resource ids), the toolkit and RandR, FreeType
# and fontconfig with a font for the text in picture files, GIO (GSettings
# and D-Bus, for the desktops that keep their own background setting), the
# Wayland client library with wayland-scanner and the protocols' descriptions.
packages=(
  build-essential cmake pkg-config
  libpng-dev zlib1g-dev libdeflate-dev libjpeg62-turbo-dev libx11-dev libx11-xcb-dev libxt-dev libxrandr-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libglib2.0-dev
  libwayland-dev libwayland-bin wayland-protocols
)
if [ "${1:-}" = test ]; then
  packages+=(
    googletest libgtest-dev libgif-dev
    xvfb x11-xserver-utils xfonts-base xfonts-75dpi
    xcompmgr picom feh hsetroot libxres-dev
    sway grim weston
    clang libclang-rt-14-dev
    python3 python3-pil python3-sgp4
    groff-base mandoc
    systemd desktop-file-utils
    # The desktops' settings services on a private session bus, and GIO's
    # dconf module (without it GSettings writes a key file of its own);
    # xfconf only recommends the library its xfconf-query needs. Mutter
    # headless reports GNOME's monitor layout.
    dbus dconf-service dconf-gsettings-backend gsettings-desktop-schemas libglib2.0-bin
    cinnamon-desktop-data mate-desktop-common
    xfconf libxfconf-0-3
    mutter
    # GMT's gmt solar, whose twilight lines the twilight is checked against.
    gmt
  )
fi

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
