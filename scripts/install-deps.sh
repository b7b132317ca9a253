#!/usr/bin/env bash
# Installs the Debian 12 packages Wendrin needs to build, run and test,
# skipping those already present.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    libqt6sql6-sqlite libsqlite3-dev libqt6opengl6-dev libgl-dev libsodium-dev libcurl4-openssl-dev
    zlib1g-dev openssl
    qt6-qpa-plugins libxkbcommon-dev
    xvfb xauth sqlite3 wget
    # The https tests and benchmark make their certificates with the openssl tool.
    openssl ca-certificates
    fonts-dejavu-core adwaita-icon-theme shared-mime-info
    # The sanitizer build and the fuzz targets (llvm-14 brings llvm-symbolizer,
    # which puts names and lines into the reports).
    clang libclang-rt-14-dev llvm-14
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
