#!/usr/bin/env bash
# Shared by ./run and ./test: makes sure the Debian packages the build needs are
# installed, then configures and builds into the given folder.
# Usage: tools/setup.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail

packages=(cmake g++ make qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev)

missing_packages() {
    local p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

install_missing() {
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: $missing"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    else
        echo "Some packages are missing. Install them with:"
        echo "  sudo apt-get install -y $missing"
        exit 1
    fi
}

build_dir=$1
shift
cd "$(dirname "$0")/.."
install_missing
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" "$@" >/dev/null
else
    cmake -S . -B "$build_dir" "$@" >/dev/null 2>&1 || cmake -S . -B "$build_dir" "$@"
fi
cmake --build "$build_dir" -j"$(nproc)"
