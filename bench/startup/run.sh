#!/usr/bin/env bash
# Start-up and memory benchmark of the built `quenlo`; builds nothing.
#
#   bench/startup/run.sh [--runs N] [--short] [--build DIR]
#
# Under a private Xvfb per run, with a fresh HOME per run, it measures the time from exec to the
# first visible window of the process (the X server's map notification, taken by
# startup_window_watch), its RSS then and after 8 s idle, and the longest stall of the UI thread
# during start (reported by the application under QUENLO_STALL_REPORT). The watch has the new
# server draw its whole screen once before the program starts, as any desktop has long done: a
# fresh Xvfb otherwise charges the first window drawn ~30 ms for first touching its framebuffer,
# and the program's first frame waits for that. Cases:
#   floor         a bare Qt Widgets window (startup_bare_window)
#   fresh         `quenlo` with an empty profile: the sign-in window
#   kept session  `quenlo` with a kept session against `quenlo_test_server --large` (1,000
#                 conversations) and 100,000 cached messages: the main window
# Prints the median of each figure beside its target. --short (CI) runs each case once and judges
# no target, but exits 1 when a figure could not be taken (the program crashed or showed no
# window) and 2 when it could not run at all; a full run exits 1 when a target is missed. Needs Xvfb, xdotool, dbus-run-session
# and gnome-keyring-daemon (scripts/install-deps.sh).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build}
runs=5
short=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs needs a count}; shift 2 ;;
    --short) short=1; shift ;;
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--short] [--build DIR]" >&2; exit 2 ;;
  esac
done
[ "$short" = 1 ] && runs=1
case $runs in '' | *[!0-9]* | 0) echo "--runs needs a positive count" >&2; exit 2 ;; esac
build=$(cd "$build" 2>/dev/null && pwd) || { echo "no build folder" >&2; exit 2; }

# Targets (ms, MB).
readonly idle_seconds=8
readonly fresh_window_ms=150 fresh_rss_mb=50
readonly kept_window_ms=300 kept_idle_mb=120
readonly stall_ms=50
readonly demo_user=alice demo_password=demo123 cached_messages=100000

give_up() {
  echo "startup bench: $*" >&2
  exit 2
}

quenlo=$build/quenlo
server=$build/bin/quenlo_test_server
bare=$build/bin/startup_bare_window
seeder=$build/bin/startup_seed_session
watch=$build/bin/startup_window_watch
for f in "$quenlo" "$server" "$bare" "$seeder" "$watch"; do
  [ -x "$f" ] || give_up "missing $f (build the targets quenlo quenlo_test_server startup_bare_window startup_seed_session startup_window_watch)"
done
for tool in Xvfb xdotool dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || give_up "missing $tool (scripts/install-deps.sh)"
done

# The kept session lives in the credential store: run inside a private session bus with an
# unlocked Secret Service of our own.
if [ -z "${QUENLO_STARTUP_BENCH_BUS:-}" ]; then
  args=(--runs "$runs" --build "$build")
  [ "$short" = 1 ] && args+=(--short)
  QUENLO_STARTUP_BENCH_BUS=1 dbus-run-session -- bash "$0" "${args[@]}"
  exit $?
fi

. "$root/tests/support/client_run.sh"
work=$(mktemp -d)
server_pid=""
keyring_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/keyring"
eval "$(printf 'quenlo-bench' | HOME=$work/keyring XDG_DATA_HOME=$work/keyring/data \
          gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" ||
  give_up "gnome-keyring-daemon did not start"
keyring_pid=${GNOME_KEYRING_PID:-}

# Points HOME and the XDG folders at profile folder $1.
profile_env() {
  echo "HOME=$1" "XDG_CONFIG_HOME=$1/.config" "XDG_DATA_HOME=$1/.local/share" "XDG_CACHE_HOME=$1/.cache"
}

# measure TEMPLATE CMD...: one run in a copy of profile folder TEMPLATE (empty: a fresh profile).
# Prints "window_ms rss_first_mb rss_idle_mb stall_ms" (-1 for a figure not obtained).
measure() {
  local template=$1; shift
  local d; d=$(mktemp -d "$work/profile.XXXXXX")
  [ -n "$template" ] && cp -a "$template/." "$d/"
  # A display number no other server holds, not even one of a parallel run. -noreset: the server
  # would otherwise reset whenever its last client leaves, and a client arriving meanwhile waits
  # for the reset (about 100 ms here).
  if ! start_own_display "$d" 1920x1080x24; then
    rm -rf "$d"
    echo "-1 -1 -1 -1"
    return
  fi
  local disp=$DISPLAY xp=$xvfb_pid
  # The watch waits for the display, starts the program and reports the map of its first window.
  # shellcheck disable=SC2046
  env DISPLAY="$disp" $(profile_env "$d") QUENLO_STALL_REPORT="$d/stall.txt" \
    "$watch" --timeout-ms 15000 --output "$d/out.log" -- "$@" >"$d/watch.out" 2>"$d/watch.err" &
  local wp=$! pid="" ms=-1 i
  for i in $(seq 1 1000); do
    pid=$(sed -n 's/^pid //p' "$d/watch.out")
    [ -n "$pid" ] && break
    kill -0 "$wp" 2>/dev/null || break
    sleep 0.01
  done
  wait "$wp" 2>/dev/null
  ms=$(sed -n 's/^visible //p' "$d/watch.out")
  [ -n "$ms" ] || { ms=-1; sed 's/^/    | /' "$d/watch.err" >&2; }
  rss() { awk '/VmRSS/{print int($2/1024)}' /proc/"$pid"/status 2>/dev/null || echo -1; }
  local r1 r2 stall=-1
  r1=$(rss); sleep "$idle_seconds"; r2=$(rss)
  [ -s "$d/stall.txt" ] && stall=$(head -n1 "$d/stall.txt")
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null; sleep 0.3; kill -9 "$pid" 2>/dev/null
  fi
  kill "$xp" 2>/dev/null
  wait "$xp" 2>/dev/null
  [ "$ms" = -1 ] && sed 's/^/    | /' "$d/out.log" | tail -n 20 >&2
  # QUENLO_BENCH_LOGS=<folder> keeps each run's output (with QUENLO_STARTUP_TRACE=1: its marks and
  # the UI thread's long gaps among them).
  if [ -n "${QUENLO_BENCH_LOGS:-}" ]; then
    mkdir -p "$QUENLO_BENCH_LOGS" && cp "$d/out.log" "$QUENLO_BENCH_LOGS/$(basename "$d").log"
  fi
  rm -rf "$d"
  echo "$ms ${r1:--1} ${r2:--1} ${stall:--1}"
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {
  if (NR == 0) { print -1; exit }
  if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# run_case NAME TEMPLATE CMD...: $runs runs; leaves the medians in case_<figure>.
run_case() {
  local name=$1 template=$2; shift 2
  local w=() f=() i=() s=() n
  for n in $(seq 1 "$runs"); do
    read -r a b c d < <(measure "$template" "$@")
    echo "  $name run $n: window ${a} ms, rss ${b} MB, idle ${c} MB, stall ${d} ms" >&2
    w+=("$a"); f+=("$b"); i+=("$c"); s+=("$d")
  done
  case_window=$(echo "${w[*]}" | median); case_first=$(echo "${f[*]}" | median)
  case_idle=$(echo "${i[*]}" | median); case_stall=$(echo "${s[*]}" | median)
}

missed=0
nofigure=0
rows=()
# row CASE FIGURE MEDIAN TARGET UNIT: "-" as TARGET for the floor.
row() {
  local verdict=""
  [ "$3" -lt 0 ] && nofigure=1
  if [ "$4" != - ]; then
    if [ "$3" -lt 0 ]; then verdict="NO FIGURE"; missed=1
    elif [ "$3" -lt "$4" ]; then verdict=ok
    else verdict=MISSED; missed=1; fi
  fi
  rows+=("$(printf '%-14s %-24s %8s %5s %9s  %s' "$1" "$2" "$3" "$5" "$4" "$verdict")")
}

echo "startup bench: $runs run(s) per case, build $build" >&2

run_case floor "" "$bare"
row floor "window visible" "$case_window" - ms
row floor "RSS at window" "$case_first" - MB
row floor "RSS after ${idle_seconds} s idle" "$case_idle" - MB

run_case fresh "" "$quenlo"
row fresh "sign-in window visible" "$case_window" "$fresh_window_ms" ms
row fresh "RSS at window" "$case_first" "$fresh_rss_mb" MB
row fresh "RSS after ${idle_seconds} s idle" "$case_idle" "$fresh_rss_mb" MB
row fresh "longest UI stall" "$case_stall" "$stall_ms" ms

# The kept session: the large test server, one sign-in, and the cache filled, in a profile
# template that every run copies.
start_listening_server "$work" "$server" --port 0 --large ||
  give_up "the test server did not start: $(cat "$work/server.err")"
template=$work/kept-session
mkdir -p "$template"
# shellcheck disable=SC2046
printf '%s\n' "$demo_password" |
  env $(profile_env "$template") "$seeder" --server "$server_address" --user "$demo_user" --messages "$cached_messages" >&2 ||
  give_up "the kept session could not be prepared"

run_case "kept session" "$template" "$quenlo"
row "kept session" "main window visible" "$case_window" "$kept_window_ms" ms
row "kept session" "RSS at window" "$case_first" - MB
row "kept session" "RSS after ${idle_seconds} s idle" "$case_idle" "$kept_idle_mb" MB
row "kept session" "longest UI stall" "$case_stall" "$stall_ms" ms

printf '%-14s %-24s %8s %5s %9s\n' case figure median unit "target <"
printf '%s\n' "${rows[@]}"
if [ "$short" = 1 ]; then
  [ "$nofigure" = 0 ] || echo "startup bench: a figure could not be taken (see above)" >&2
  exit "$nofigure"
fi
exit "$missed"
