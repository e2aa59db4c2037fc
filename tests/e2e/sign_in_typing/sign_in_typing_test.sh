#!/usr/bin/env bash
# A new user starts quenlo and types at once: under a display of its own with no window manager,
# synthetic key events (XTEST) type the server address, user name and password from the moment
# the sign-in window is mapped, with no click and no wait, then Enter. The test server must
# receive the sign-in with exactly those values. Then the same with a remembered address and user
# name, where the password typed at once signs in.
# Usage: sign_in_typing_test.sh <build dir> <logging server>; QUENLO_E2E_RUNS repeats both.
set -u
build=$1
server_bin=$2
runs=${QUENLO_E2E_RUNS:-1}
fail() { echo "FAIL: $*"; exit 1; }

# The install script provides all three: under CI (CI=true) one that is missing fails the test.
missing() {
  [ "${CI:-}" = true ] && fail "$1 missing (scripts/install-deps.sh provides it)"
  echo "*** SKIPPED: $1 missing ***"; exit 77
}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || missing "Xvfb or xdotool"
command -v dbus-run-session >/dev/null || missing "dbus-run-session"

tmp=$(mktemp -d)
xvfb_pid= server_pid= app_pid= session_pid=
cleanup() {
  for pid in $app_pid $session_pid $server_pid $xvfb_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display of its own: other tests' windows never take the keyboard focus from this one.
. "$(dirname "${BASH_SOURCE[0]}")/../../support/own_display.sh"
start_own_display "$tmp" 1280x800x24 || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_IM_MODULE

"$server_bin" "$tmp/requests.jsonl" >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
for _ in $(seq 1 200); do grep -q '^listening on ' "$tmp/server.out" && break; sleep 0.05; done
host=$(sed -n 's/^listening on //p' "$tmp/server.out")
[ -n "$host" ] || fail "the test server did not start: $(cat "$tmp/server.err")"

# A fresh profile in $1, with the preferences file $2 when given.
fresh_profile() {
  rm -rf "$1"; mkdir -p "$1/.config" "$1/.local/share" "$1/.cache" "$1/run"
  chmod 700 "$1/run"
  export HOME=$1 XDG_CONFIG_HOME=$1/.config XDG_DATA_HOME=$1/.local/share XDG_CACHE_HOME=$1/.cache
  export XDG_RUNTIME_DIR=$1/run
  if [ -n "${2:-}" ]; then
    mkdir -p "$XDG_DATA_HOME/Tavrin/Tavrin"
    printf '%s\n' "$2" >"$XDG_DATA_HOME/Tavrin/Tavrin/preferences.json"
  fi
}

# Starts quenlo in a session bus with a keyring of the profile's own: the run's keyring would keep
# the session of an earlier sign-in, and a profile with preferences reads it. app_pid is quenlo's.
launch() {
  rm -f "$tmp/app.pid"
  dbus-run-session -- bash -c '
    if command -v gnome-keyring-daemon >/dev/null; then
      eval "$(printf quenlo-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    fi
    "$1" & echo $! >"$2"; wait $!; rc=$?
    [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null
    exit $rc' _ "$build/quenlo" "$tmp/app.pid" >"$tmp/app.log" 2>&1 &
  session_pid=$!
  for _ in $(seq 1 500); do [ -s "$tmp/app.pid" ] && break; sleep 0.01; done
  app_pid=$(cat "$tmp/app.pid" 2>/dev/null)
  [ -n "$app_pid" ] || fail "quenlo did not start: $(cat "$tmp/app.log")"
}

# Starts quenlo and, once its window is mapped, types $1 at once (a tab moves to the next field),
# then Enter.
start_and_type() {
  launch
  local window=
  for _ in $(seq 1 1000); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Tavrin$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$window" ] || { cat "$tmp/app.log"; fail "the sign-in window was not mapped"; }
  xdotool type --delay 8 "$1"
  xdotool key Return
}

# The sign-ins among the requests logged after line $1: "user<TAB>password", one a line.
sign_ins() {
  tail -n "+$(($1 + 1))" "$tmp/requests.jsonl" | python3 -c '
import json, sys
for line in sys.stdin:
    try:
        request = json.loads(line)
        if request["method"] == "POST" and request["path"] == "/auth/login":
            body = json.loads(request["body"])
            print("%s\t%s" % (body.get("username"), body.get("password")))
    except ValueError:
        pass  # a line still being written
'
}

# Waits for the run's sign-in request and checks that it carries user $1 and password $2.
expect_sign_in() {
  local seen=
  for _ in $(seq 1 300); do
    seen=$(sign_ins "$logged")
    [ -n "$seen" ] && break
    sleep 0.05
  done
  [ -n "$seen" ] || { cat "$tmp/app.log"; fail "$3: no sign-in reached the server"; }
  [ "$seen" = "$1"$'\t'"$2" ] || fail "$3: the server got (user, password) '$seen'"
}

# Each run looks only at the requests logged after the lines counted here.
logged=0
stop_app() {
  kill "$app_pid" 2>/dev/null; wait "$session_pid" 2>/dev/null; app_pid= session_pid=
  logged=$(wc -l <"$tmp/requests.jsonl")
}

for run in $(seq 1 "$runs"); do
  # 1. First start: the address field has the focus.
  fresh_profile "$tmp/first"
  start_and_type "$host"$'\t'alice$'\t'demo123
  expect_sign_in alice demo123 "first start, run $run"
  stop_app

  # 2. Remembered address and user name: the password field has the focus.
  fresh_profile "$tmp/kept" "{\"version\": 1, \"values\": {\"server_host\": \"$host\",
    \"login_remember_username\": true, \"login_saved_username\": \"alice\"}}"
  start_and_type demo123
  expect_sign_in alice demo123 "remembered user, run $run"
  stop_app
done
echo "PASS ($runs runs)"
