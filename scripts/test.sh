#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless: the codec fuzzer for a bounded
# time, the Windows host under Wine, then the unit, integration, end-to-end and benchmark groups
# under CTest (inside a private D-Bus session with a Secret Service, a private Xvfb display and a
# PulseAudio daemon with null devices). Each stage's time is printed as it ends and again at the
# close.
#
# The test build is checked for memory errors and undefined behaviour: it is compiled with
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer, and any report ends the
# process that made it, so it fails its test. It is optimised lightly (-O1) with line tables only,
# which is what the reports need and keeps a two-core build within its time. The benchmarks'
# short runs run in the same build as smoke runs: they must complete, but their figures, taken
# under the sanitizers, are not measurements (the README's layout section says where they are
# measured), and a failure, a crash or a hang in one fails the stage. QUENLO_TEST_SANITIZE=0 builds
# without the sanitizers; QUENLO_BUILD_DIR selects another build folder (one that is already
# configured is used as it is, unless its sanitizers differ; see scripts/build.sh).
#
# Under CI (CI=true) every service and tool that scripts/install-deps.sh provides must be there and
# start: a missing display, Secret Service, PulseAudio or fuzzer compiler (clang) fails the run, and
# a test that finds its media server or tool missing fails instead of skipping. Elsewhere such a
# test (or the fuzz stage) may skip, loudly.
#
# Arguments go to CTest: `bash scripts/test.sh -R Chat` runs only the matching cases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build-test}
fuzz_seconds=${QUENLO_FUZZ_SECONDS:-60}

# stage <name> <command...>: runs one stage, prints its time and keeps it for the closing table.
stage() {
  local name=$1 start rc=0
  shift
  start=$(date +%s)
  echo "== $name"
  "$@" || rc=$?
  local took=$(($(date +%s) - start))
  printf '%-26s %6d s%s\n' "$name" "$took" "$([ "$rc" = 0 ] || echo "   FAILED (exit $rc)")" >>"$QUENLO_STAGE_LOG"
  echo "== $name: ${took} s$([ "$rc" = 0 ] || echo ", failed")"
  return "$rc"
}

# ccache_hits: "<hits> <misses>" of the compiler cache so far (empty without ccache).
ccache_hits() {
  command -v ccache >/dev/null || return 0
  ccache --print-stats 2>/dev/null | awk -F '\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}

# cache_note <before> <after>: whether the build found the compiler cache warm, for the closing table.
cache_note() {
  [ -n "$1" ] && [ -n "$2" ] || { echo "compiler cache: none (ccache is not installed)"; return; }
  local h0 m0 h1 m1
  read -r h0 m0 <<<"$1"
  read -r h1 m1 <<<"$2"
  local hits=$((h1 - h0)) misses=$((m1 - m0))
  if [ $((hits + misses)) = 0 ]; then
    echo "compiler cache: not used (nothing was compiled)"
  elif [ "$hits" -ge "$misses" ]; then
    echo "compiler cache: warm ($hits of $((hits + misses)) compilations from the cache)"
  else
    echo "compiler cache: cold ($hits of $((hits + misses)) compilations from the cache)"
  fi
}

if [ -z "${QUENLO_TEST_ENV:-}" ]; then
  QUENLO_STAGE_LOG=$(mktemp)
  export QUENLO_STAGE_LOG QUENLO_RUN_STARTED=$(date +%s)
  # The media client and its tests are part of every test run: a missing dependency fails the
  # configure step instead of leaving them out.
  configure=(-DQUENLO_BUILD_LIVEKIT=ON)
  if [ "${QUENLO_TEST_SANITIZE:-1}" != 0 ]; then
    configure+=(-DQUENLO_SANITIZE=address,undefined
               "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
               "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
  fi
  stage install bash "$root/scripts/install-deps.sh"
  cache_before=$(ccache_hits)
  stage build env QUENLO_BUILD_DIR="$build" QUENLO_BUILD_TYPE=RelWithDebInfo \
    bash "$root/scripts/build.sh" "${configure[@]}"
  QUENLO_CACHE_NOTE=$(cache_note "$cache_before" "$(ccache_hits)")
  export QUENLO_CACHE_NOTE
  # Re-run inside a private session bus so that the keychain tests have a Secret Service.
  exec env QUENLO_TEST_ENV=1 QUENLO_BUILD_DIR="$build" dbus-run-session -- bash "$0" "$@"
fi

# --- inside the private session ---------------------------------------------------------------
run_dir=$(mktemp -d)
cleanup() {
  local rc=$?
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${pulse_started:-}" ] && pulseaudio --kill 2>/dev/null || true
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null || true
  # The daemons leave their sockets as they go: give them a moment, and never let the tidy-up
  # decide the run's result.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$run_dir" 2>/dev/null && break
    sleep 0.5
  done
  exit "$rc"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$run_dir/xdg
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
export HOME=${QUENLO_TEST_HOME:-$run_dir/home}
mkdir -p "$HOME"
QUENLO_STAGE_LOG=${QUENLO_STAGE_LOG:-$run_dir/stages}
QUENLO_RUN_STARTED=${QUENLO_RUN_STARTED:-$(date +%s)}

# The sanitizers' settings for every program the tests start. A report aborts its process (a
# signal, not an exit code a test could expect, and one CTest never takes for a skip, whatever the
# test printed before); the leak suppressions name only libraries of others (see the file's
# header), and each one that fires is printed. The one undefined-behaviour suppression is a site in
# a Qt header whose check is built recoverable for it; halt_on_error keeps every other report fatal.
sanitizers=$root/tests/sanitizers
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$sanitizers/ubsan.supp"

# require <what> [<what skips>]: under CI a service or tool of the install script that is missing
# or did not start fails the run; elsewhere what needs it (by default the tests) skips, and the
# run says so loudly.
missing_services=()
require() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $1 (scripts/install-deps.sh provides it; CI runs nothing without it)" >&2
    missing_services+=("$1")
  else
    echo "WARNING: $1: ${2:-the tests that need it} will SKIP" >&2
  fi
}

# Secret Service for the credential-store tests.
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'quenlo-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  keyring_pid=${GNOME_KEYRING_PID:-}
  export QUENLO_TEST_KEYCHAIN=1
else
  require "gnome-keyring-daemon is not installed"
fi

# A display for the tests that need a real window.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  . "$root/tests/support/own_display.sh"
  # A number of its own, never one a parallel run already holds. The tests find it in
  # QUENLO_TEST_DISPLAY; DISPLAY stays as it was.
  had_display=${DISPLAY+set} outer_display=${DISPLAY-}
  if start_own_display "$run_dir" 1920x1080x24; then
    export QUENLO_TEST_DISPLAY=$DISPLAY
  else
    require "Xvfb did not start"
  fi
  if [ -n "$had_display" ]; then export DISPLAY=$outer_display; else unset DISPLAY; fi
else
  require "Xvfb or xdotool is not installed"
fi

# PulseAudio with null devices for the audio-endpoint tests.
if command -v pulseaudio >/dev/null; then
  if pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
       --load="module-native-protocol-unix" \
       --load="module-null-sink sink_name=quenlo_null_out sink_properties=device.description=QuenloOut" \
       --load="module-null-source source_name=quenlo_null_in description=QuenloIn" \
       >/dev/null 2>&1; then
    pulse_started=1
    export QUENLO_TEST_PULSE=1
  else
    require "the test PulseAudio server did not start"
  fi
else
  require "pulseaudio is not installed"
fi
# The compiler of the codec fuzzer (clang with its libFuzzer), unless the run fuzzes for no time.
fuzz_compiler=${CXX_FUZZ:-clang++}
fuzz=0
if [ "$fuzz_seconds" -gt 0 ]; then
  if command -v "$fuzz_compiler" >/dev/null; then
    fuzz=1
  else
    require "$fuzz_compiler is not installed" "the codec fuzzer"
    [ "${CI:-}" = true ] || printf '%-26s %s\n' fuzz "SKIPPED: $fuzz_compiler is not installed" >>"$QUENLO_STAGE_LOG"
  fi
fi
if [ ${#missing_services[@]} -gt 0 ]; then
  printf '%-26s %s\n' "test services" "FAILED: ${missing_services[*]}" >>"$QUENLO_STAGE_LOG"
  cat "$QUENLO_STAGE_LOG"
  exit 1
fi

failed=0
# The codec decoder takes another program's bytes: fuzz it for a bounded time.
if [ "$fuzz" = 1 ]; then
  stage fuzz bash "$root/tests/fuzz/run_fuzz.sh" "$fuzz_seconds" "$build/fuzz" || failed=1
fi

# The Windows host: cross-compiled with mingw-w64 and tested under Wine.
if [ "${QUENLO_SKIP_WIN32:-0}" != 1 ]; then
  stage "windows host" bash "$root/host/win32/build_and_test.sh" "$build/win32" || failed=1
fi

# The CTest groups, one after another, each over all the cores. Every test carries one group's
# label; the last pass runs whatever carries none, so that no test is ever left out.
cd "$build"
groups='^(lint|unit|integration|e2e|bench)$'
run_group() {
  local label=$1
  shift
  if [ "$label" = other ]; then
    ctest --output-on-failure -j "${QUENLO_TEST_JOBS:-$(nproc)}" --timeout 300 -LE "$groups" \
      --no-tests=ignore "$@"
  else
    ctest --output-on-failure -j "${QUENLO_TEST_JOBS:-$(nproc)}" --timeout 300 -L "^$label\$" \
      --no-tests=ignore "$@"
  fi
}
for group in lint unit integration e2e bench other; do
  stage "tests: $group" run_group "$group" "$@" || failed=1
done

echo
echo "== Stages"
cat "$QUENLO_STAGE_LOG"
printf '%-26s %6d s\n' "whole run" "$(($(date +%s) - QUENLO_RUN_STARTED))"
[ -z "${QUENLO_CACHE_NOTE:-}" ] || echo "$QUENLO_CACHE_NOTE"
if [ "$failed" != 0 ]; then
  echo "Some stages failed (see above)."
  exit 1
fi
echo "Every stage passed."
