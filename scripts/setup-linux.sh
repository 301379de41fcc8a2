#!/usr/bin/env bash
# Installs the Debian packages a Linux target needs, and only those that are missing (apt is not
# asked at all when everything is there).
# Usage: setup-linux.sh [run|demo|test]   (default: test)
#   run   building and running the hub
#   demo  that, plus a private D-Bus session and gnome-keyring for the demo's own keyring
#   test  that, plus the test tool-chain: GoogleTest, clang, Xvfb and X tools, the package checks
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source
    libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libsecret-1-dev libssl-dev
    fonts-dejavu-core
)
demo_packages=(
    dbus gnome-keyring
)
test_packages=(
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils imagemagick
    dbus-x11 libsecret-tools
    python3 curl unzip zip openssl strace
    dpkg-dev file lintian desktop-file-utils appstream
)

case "${1:-test}" in
    run)  packages=("${run_packages[@]}") ;;
    demo) packages=("${run_packages[@]}" "${demo_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${demo_packages[@]}" "${test_packages[@]}") ;;
    *)    echo "Usage: setup-linux.sh [run|demo|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing ${#missing[@]} Debian packages (a few minutes on a fresh machine): ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
