# shellcheck shell=bash
# Sourced by the scripts that run the built client (the end-to-end tests, the start-up bench). It
# only defines functions; begin_client_test does the start the end-to-end tests share.
. "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"

fail() { echo "FAIL: $*"; exit 1; }

# missing WHAT: ends the test for want of WHAT, a tool or service the install script provides:
# under CI (CI=true) the test fails, elsewhere it skips (exit 77, the tests' SKIP_RETURN_CODE).
missing() {
  [ "${CI:-}" = true ] && fail "$1 missing (scripts/install-deps.sh provides it)"
  echo "*** SKIPPED: $1 missing ***"; exit 77
}

# start_listening_server FOLDER CMD...: starts a test server, its output in FOLDER/server.out and
# FOLDER/server.err, and waits for its "listening on <address>" line: server_pid is the server's,
# server_address the address. Returns 1 when the server ends or names no address within 30 s.
start_listening_server() {
  local folder=$1
  shift
  "$@" >"$folder/server.out" 2>"$folder/server.err" &
  server_pid=$!
  server_address=
  for _ in $(seq 1 600); do
    server_address=$(sed -n 's/^listening on //p' "$folder/server.out")
    [ -n "$server_address" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  server_address=$(sed -n 's/^listening on //p' "$folder/server.out")
  [ -n "$server_address" ]
}

# use_profile DIR: points HOME and the XDG folders at profile folder DIR, and makes them.
use_profile() {
  mkdir -p "$1/.config" "$1/.local/share" "$1/.cache" "$1/run"
  chmod 700 "$1/run"
  export HOME=$1 XDG_CONFIG_HOME=$1/.config XDG_DATA_HOME=$1/.local/share XDG_CACHE_HOME=$1/.cache
  export XDG_RUNTIME_DIR=$1/run
}

# begin_client_test SERVER: what every end-to-end test of the client starts with. It needs Xvfb,
# xdotool and dbus-run-session (the install script provides all three: under CI one that is
# missing fails the test). tmp is the test's folder, removed at exit with every process started
# here; the client runs under a display of its own (other tests' windows never take the keyboard
# focus from this one), and the logging test server SERVER, writing its requests to
# $tmp/requests.jsonl, listens on host.
begin_client_test() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || missing "Xvfb or xdotool"
  command -v dbus-run-session >/dev/null || missing "dbus-run-session"
  tmp=$(mktemp -d)
  xvfb_pid= server_pid= app_pid= session_pid=
  trap end_client_test EXIT
  start_own_display "$tmp" 1280x800x24 || fail "Xvfb did not start"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY QT_IM_MODULE
  start_listening_server "$tmp" "$1" "$tmp/requests.jsonl" ||
    fail "the test server did not start: $(cat "$tmp/server.err")"
  host=$server_address
}

end_client_test() {
  for pid in $app_pid $session_pid $server_pid $xvfb_pid; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}

# launch_client PROGRAM [UMASK]: starts PROGRAM in a session bus with a keyring of the profile's
# own (the run's keyring would keep the session of an earlier sign-in, and a profile with
# preferences reads it), under UMASK when given. app_pid is the program's, session_pid the bus's;
# its output goes to $tmp/app.log.
launch_client() {
  rm -f "$tmp/app.pid"
  dbus-run-session -- bash -c '
    [ -n "$3" ] && umask "$3"
    if command -v gnome-keyring-daemon >/dev/null; then
      eval "$(printf quenlo-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    fi
    "$1" & echo $! >"$2"; wait $!; rc=$?
    [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null
    exit $rc' _ "$1" "$tmp/app.pid" "${2:-}" >"$tmp/app.log" 2>&1 &
  session_pid=$!
  for _ in $(seq 1 500); do [ -s "$tmp/app.pid" ] && break; sleep 0.01; done
  app_pid=$(cat "$tmp/app.pid" 2>/dev/null)
  [ -n "$app_pid" ] || fail "quenlo did not start: $(cat "$tmp/app.log")"
}

# type_at_sign_in KEYS: once the client's sign-in window is mapped, types KEYS at once (a tab
# moves to the next field), with no click and no wait, then Enter.
type_at_sign_in() {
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
