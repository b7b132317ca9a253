#!/usr/bin/env bash
# Installs the Debian 12 packages Wendrin needs to build, run and test,
# skipping those already present. With --tests it also installs what only the
# tests need beyond the build: a news server of their own to start.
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
if [ "${1:-}" = "--tests" ]; then
    # The news run is also tried against a real news server: a test starts its
    # own innd (in a temporary folder, on loopback) from this package. Someone
    # who only builds and runs the program is not given a news server.
    packages+=(inn2)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; then
        # inn2's set-up stops half-way on a machine whose name has no domain
        # (its tools refuse to work without one). The tests give their own
        # innd its own configuration, so the system one only needs a domain
        # to finish; any other failure still fails here.
        if dpkg-query -W -f='${Status}' inn2 2>/dev/null | grep -q 'half-configured' &&
            ! grep -q '^domain:' /etc/news/inn.conf; then
            echo 'domain:                      localdomain' | $sudo tee -a /etc/news/inn.conf >/dev/null
        fi
        $sudo dpkg --configure -a
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
    if [[ " ${missing[*]} " == *" inn2 "* ]]; then
        # Only the tests' own innd is wanted: the system one the package may
        # have started on port 119 is stopped and kept from starting at boot.
        $sudo invoke-rc.d inn2 stop >/dev/null 2>&1 || true
        if [ -d /run/systemd/system ]; then
            $sudo systemctl disable inn2 >/dev/null 2>&1 || true
        else
            $sudo update-rc.d inn2 disable >/dev/null 2>&1 || true
        fi
    fi
fi
