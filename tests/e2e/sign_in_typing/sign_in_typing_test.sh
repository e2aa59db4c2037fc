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
. "$(dirname "${BASH_SOURCE[0]}")/../../support/client_run.sh"
begin_client_test "$server_bin"

# A fresh profile in $1, with the preferences file $2 when given.
fresh_profile() {
  rm -rf "$1"; use_profile "$1"
  if [ -n "${2:-}" ]; then
    mkdir -p "$XDG_DATA_HOME/Tavrin/Tavrin"
    printf '%s\n' "$2" >"$XDG_DATA_HOME/Tavrin/Tavrin/preferences.json"
  fi
}

# Starts quenlo and, once its window is mapped, types $1 at once (a tab moves to the next field),
# then Enter.
start_and_type() {
  launch_client "$build/quenlo"
  type_at_sign_in "$1"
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

# Waits for the run's sign-in request and checks that it carries user $1 and password $2. The wait
# is bounded by the clock, not by a count of reads: a read starts python, which can take a large
# part of a second, and a sign-in that never comes must fail within the test's time limit.
expect_sign_in() {
  local seen= until=$((SECONDS + 30))
  while :; do
    seen=$(sign_ins "$logged")
    [ -n "$seen" ] || [ "$SECONDS" -ge "$until" ] && break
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
