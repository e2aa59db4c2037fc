#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless: unit, integration and
# end-to-end tests under CTest (inside a private D-Bus session with a Secret Service, a private
# Xvfb display and a PulseAudio daemon with null devices), then the codec fuzzer for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build}
fuzz_seconds=${QUENLO_FUZZ_SECONDS:-60}

if [ -z "${QUENLO_TEST_ENV:-}" ]; then
  bash "$root/scripts/install-deps.sh"
  bash "$root/scripts/build.sh"
  # Re-run inside a private session bus so that the keychain tests have a Secret Service.
  exec env QUENLO_TEST_ENV=1 dbus-run-session -- bash "$0" "$@"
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

# Secret Service for the credential-store tests.
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'quenlo-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  keyring_pid=${GNOME_KEYRING_PID:-}
  export QUENLO_TEST_KEYCHAIN=1
fi

# A display for the tests that need a real window.
if command -v Xvfb >/dev/null; then
  display=":$((200 + RANDOM % 500))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export QUENLO_TEST_DISPLAY=$display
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
  fi
fi

# The codec decoder takes another program's bytes: fuzz it for a bounded time.
if [ "$fuzz_seconds" -gt 0 ] && command -v clang++ >/dev/null; then
  bash "$root/tests/fuzz/run_fuzz.sh" "$fuzz_seconds" "$build/fuzz"
fi

# The Windows host: cross-compiled with mingw-w64 and tested under Wine.
if [ "${QUENLO_SKIP_WIN32:-0}" != 1 ]; then
  bash "$root/host/win32/build_and_test.sh" "$build/win32"
fi

# CTest's summary is the run's closing line.
cd "$build"
ctest --output-on-failure -j "${QUENLO_TEST_JOBS:-$(nproc)}" --timeout 300
