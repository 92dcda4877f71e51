#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tessiview need; installs nothing when
# all of them are there. Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev libasound2-dev libjack-jackd2-dev jackd2
    libflac-dev libogg-dev libvorbis-dev libmpg123-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxtst-dev libxdamage-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libfftw3-dev libsoxr-dev
    lv2-dev liblilv-dev lilv-utils
    xvfb xauth fonts-dejavu-core
    fluidsynth fluid-soundfont-gm
    lame
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
