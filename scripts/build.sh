#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $QUENLO_BUILD_DIR).
#
# Compiles through ccache when it is installed, with the clone's folder as its base folder, so that
# a clean clone of the same sources in another folder reuses what an earlier build compiled; the
# cache changes nothing that is built. QUENLO_CCACHE=0 compiles without it.
#
# A folder that is already configured is used as it is, except that a QUENLO_SANITIZE given here
# that differs from the folder's own configures it again (saying so): a test build must never run
# without the sanitizers it was asked for.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build}
jobs=${QUENLO_JOBS:-$(nproc)}

launcher=()
if [ "${QUENLO_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  # Paths below the clone are hashed relative to it, and the build folder is left out of the hash
  # (it only names the compile folder in the debug information). The precompiled test header is
  # cached only when its macros and time stamps are left to the compiler's own check.
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

configure=0
if [ ! -f "$build/build.ninja" ]; then
  configure=1
else
  wanted=""
  for arg in "$@"; do
    case $arg in -DQUENLO_SANITIZE=*) wanted=${arg#-DQUENLO_SANITIZE=} ;; esac
  done
  if [ -n "$wanted" ]; then
    have=$(sed -n 's/^QUENLO_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
    if [ "$have" != "$wanted" ]; then
      echo "build.sh: $build was configured with QUENLO_SANITIZE='$have', not '$wanted': configuring it again"
      configure=1
    fi
  fi
fi
if [ "$configure" = 1 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QUENLO_BUILD_TYPE:-RelWithDebInfo} \
    "${launcher[@]}" "$@"
fi
cmake --build "$build" -j "$jobs"
