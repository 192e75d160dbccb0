#!/usr/bin/env bash
# Shared by ./run and ./test: makes sure the Debian packages the build needs are
# installed, then configures and builds into the given folder.
# Usage: tools/setup.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail

# dpkg-dev and file: `cpack -G DEB` finds the package's dependencies with them.
packages=(cmake g++ make qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev dpkg-dev file)

build_dir=$1
shift
cd "$(dirname "$0")/.."
. tools/ensure-packages.sh
ensure_packages "${packages[@]}"
# A compiler cache, where one is installed, makes rebuilds in other checkouts quick.
if command -v ccache >/dev/null && [ ! -f "$build_dir/CMakeCache.txt" ]; then
    set -- -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@"
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" "$@" >/dev/null
else
    cmake -S . -B "$build_dir" "$@" >/dev/null 2>&1 || cmake -S . -B "$build_dir" "$@"
fi
cmake --build "$build_dir" -j"$(nproc)"
