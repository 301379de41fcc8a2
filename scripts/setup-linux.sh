#!/usr/bin/env bash
# Installs the Debian packages the hub needs to build, run and test on Linux. Quick when they are
# already there: apt is only asked when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source
    libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libsecret-1-dev libssl-dev
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    fonts-dejavu-core
    xvfb xauth xdotool x11-utils imagemagick
    dbus dbus-x11 gnome-keyring libsecret-tools
    python3 curl unzip zip openssl strace
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
