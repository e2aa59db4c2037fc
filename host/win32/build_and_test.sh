#!/usr/bin/env bash
# Cross-compiles the Windows host with MinGW-w64 and runs its tests under Wine.
#   host/win32/build_and_test.sh <build-dir>
# Uses the display in QUENLO_TEST_DISPLAY (else starts its own Xvfb) and a private Wine prefix.
# Prints one line per test program and a closing "N passed, N failed"; exits non-zero on failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: build_and_test.sh <build-dir>}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${QUENLO_WIN32_JOBS:-$(nproc)}
test_timeout=${QUENLO_WIN32_TEST_TIMEOUT:-180}

started=$(date +%s)
echo "== Windows host: configure and build in $build"
# The compiler cache as in scripts/build.sh: relative to the clone, so that another clone reuses it.
launcher=()
if [ "${QUENLO_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$(cd "$here/../.." && pwd) CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >"$build/configure.log" 2>&1; then
  tail -n 40 "$build/configure.log"; echo "Windows host: configure failed"; exit 1
fi
if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
  grep -E 'error|Error' "$build/build.log" | head -n 40; echo "Windows host: build failed (see $build/build.log)"; exit 1
fi
echo "   built in $(( $(date +%s) - started )) s"

command -v wine >/dev/null || { echo "Windows host: wine is not installed"; exit 1; }

# --- a private Wine prefix and a display ---------------------------------------------------------
run_dir=$(mktemp -d)
export WINEPREFIX=$run_dir/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko install dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  for module in ${pulse_modules:-}; do timeout 10 pactl unload-module "$module" >/dev/null 2>&1; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$run_dir"
}
trap cleanup EXIT

if [ -n "${QUENLO_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$QUENLO_TEST_DISPLAY
elif command -v Xvfb >/dev/null; then
  export DISPLAY=":$((700 + RANDOM % 200))"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
fi
[ -n "${DISPLAY:-}" ] || { echo "Windows host: no display (set QUENLO_TEST_DISPLAY or install Xvfb)"; exit 1; }

# Devices of our own on the session's PulseAudio server, so that Core Audio under Wine lists a
# known speaker and microphone.
if [ -n "${QUENLO_TEST_PULSE:-}" ] && command -v pactl >/dev/null; then
  out=$(timeout 10 pactl load-module module-null-sink sink_name=quenlo_wine_out \
          sink_properties=device.description=QuenloWineOut 2>/dev/null) && pulse_modules="$out"
  in=$(timeout 10 pactl load-module module-null-source source_name=quenlo_wine_in \
          description=QuenloWineIn 2>/dev/null) && pulse_modules="${pulse_modules:-} $in"
  if [ -n "${out:-}" ] && [ -n "${in:-}" ]; then
    export QUENLO_TEST_PULSE_OUT_LABEL=QuenloWineOut QUENLO_TEST_PULSE_IN_LABEL=QuenloWineIn
  fi
fi

prefix_started=$(date +%s)
timeout 120 wineboot -i >/dev/null 2>&1 || true
timeout 60 wineserver -w >/dev/null 2>&1 || true
echo "   Wine prefix ready in $(( $(date +%s) - prefix_started )) s"

# --- the tests ---------------------------------------------------------------------------------------
passed=0; failed=0; failures=()
while read -r name; do
  [ -n "$name" ] || continue
  exe="$build/bin/$name.exe"
  log="$build/$name.log"
  t0=$(date +%s)
  timeout --kill-after=10 "$test_timeout" wine "$exe" --gtest_color=no >"$log" 2>&1
  rc=$?
  summary=$(grep -E '^\[  PASSED  \]|^\[  FAILED  \] [0-9]+ test|^\[  SKIPPED \] [0-9]+ test' "$log" | tr '\n' ' ')
  # A program passes only when it ran cases and skipped none: a skip here is a fixture or tool
  # that is missing (scripts/install-deps.sh provides them all).
  if [ $rc -eq 0 ] && grep -qE '^\[  SKIPPED \] [0-9]+ test' "$log"; then
    rc=1; summary="$summary(skips count as failures here)"
  elif [ $rc -eq 0 ] && ! grep -qE '^\[  PASSED  \] [1-9][0-9]* test' "$log"; then
    rc=1; summary="$summary(no case ran)"
  fi
  if [ $rc -eq 0 ]; then
    passed=$((passed + 1)); echo "   PASS $name ($(( $(date +%s) - t0 )) s) $summary"
  else
    failed=$((failed + 1)); failures+=("$name")
    [ $rc -eq 124 ] && summary="timed out after ${test_timeout} s"
    echo "   FAIL $name (exit $rc) $summary"
    grep -E '^\[  FAILED  \]|^\[  SKIPPED \]|Failure|error:' "$log" | head -n 30 | sed 's/^/        /'
  fi
# win32_tests.txt lists the host's tests; win32_tests_*.txt those of other parts built here.
done < <(cat "$build/win32_tests.txt" "$build"/win32_tests_*.txt 2>/dev/null)

echo "== Windows host: $(( $(date +%s) - started )) s in all${failures:+; failed: ${failures[*]}}"
echo "win32: $passed passed, $failed failed"
if [ $((passed + failed)) -eq 0 ]; then
  echo "Windows host: no test program listed (win32_tests*.txt)"; exit 1
fi
[ $failed -eq 0 ]
