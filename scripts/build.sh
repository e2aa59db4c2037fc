#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $QUENLO_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build}
jobs=${QUENLO_JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QUENLO_BUILD_TYPE:-RelWithDebInfo} "$@"
fi
cmake --build "$build" -j "$jobs"
