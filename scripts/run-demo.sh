#!/usr/bin/env bash
# Installs what is needed, builds, starts the test server with its demo data on 127.0.0.1:8765,
# the LiveKit-protocol media server beside it on 127.0.0.1:7880, a demo member who joins the
# demo's ongoing meeting with a test picture and a tone, and then the client. Sign in with server
# 127.0.0.1:8765, user alice, password demo123. Everything started here stops when the client ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build}
port=${QUENLO_DEMO_PORT:-8765}
sfu_port=${QUENLO_DEMO_SFU_PORT:-7880}
member=${QUENLO_DEMO_MEMBER:-bob}
# The demo data's published passwords: every demo user's, and that of the weekly meeting (1001,
# hosted by alice), which the member joins.
demo_password=${QUENLO_DEMO_PASSWORD:-demo123}
demo_meeting=${QUENLO_DEMO_MEETING:-1001}
demo_meeting_password=${QUENLO_DEMO_MEETING_PASSWORD:-246810}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

sfu_bin="$build/tests/integration/media_livekit/sfu"
server_bin="$build/bin/quenlo_test_server"
member_bin="$build/bin/quenlo_demo_member"
logs=$(mktemp -d "${TMPDIR:-/tmp}/quenlo-demo.XXXXXX")

pids=()
stop_all() {
  # Newest first: the member leaves its room before the servers go.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Waits until the log file holds the line, or fails after 15 s or when the process ended.
wait_for_line() {
  local file=$1 pattern=$2 pid=$3
  for _ in $(seq 150); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "run-demo: $(basename "$file" .log) did not start; its log:" >&2
  cat "$file" >&2 || true
  return 1
}

# A key and secret for this run only: the test server signs media tokens with them, the media
# server checks them. They go through the environment, never the command line.
export SFU_API_KEY="demo-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"
export SFU_API_SECRET="$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')"

"$sfu_bin" serve -listen "127.0.0.1:$sfu_port" >"$logs/sfu.log" 2>&1 &
pids+=($!)
wait_for_line "$logs/sfu.log" SFU_LISTENING "${pids[-1]}"

"$server_bin" --port "$port" --demo --sfu-url "ws://127.0.0.1:$sfu_port" >"$logs/server.log" 2>&1 &
pids+=($!)
wait_for_line "$logs/server.log" "listening on" "${pids[-1]}"
unset SFU_API_SECRET

QUENLO_DEMO_MEMBER_PASSWORD="$demo_password" QUENLO_DEMO_MEETING_PASSWORD="$demo_meeting_password" \
  "$member_bin" --server "http://127.0.0.1:$port" --username "$member" --meeting-id "$demo_meeting" \
  >"$logs/member.log" 2>&1 &
pids+=($!)

echo "Test server on 127.0.0.1:$port, media server on 127.0.0.1:$sfu_port (logs in $logs)"
echo "Sign in as alice / $demo_password; $member is in meeting $demo_meeting (password $demo_meeting_password) with a test picture and a tone."
cd "$build" && ./quenlo "$@"
