#!/usr/bin/env bash
# quenlo loads data/app.so, hands it the start arguments without the program path and the
# application shows the window, with none of the libraries that only meetings, calls and updates
# use mapped; without the application library the host exits with 1.
set -u
build=$1
. "$(dirname "${BASH_SOURCE[0]}")/../../support/client_run.sh"

tmp=$(mktemp -d)
pid=
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
use_profile "$tmp/home"

# 1. Start arguments reach the application, and its window becomes visible.
if [ -n "${QUENLO_TEST_DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  export DISPLAY=$QUENLO_TEST_DISPLAY QT_QPA_PLATFORM=xcb
  visible_check=1
else
  # The test run (scripts/test.sh) provides the display and the install script xdotool: under CI
  # the window's check is never left out for want of them.
  [ "${CI:-}" = true ] && fail "QUENLO_TEST_DISPLAY or xdotool missing (scripts/test.sh, scripts/install-deps.sh)"
  export QT_QPA_PLATFORM=offscreen
  visible_check=0
fi
"$build/quenlo" first "with space" >"$tmp/out.log" 2>&1 &
pid=$!
ok=0
for _ in $(seq 1 200); do
  if grep -q '\[Main\] start arguments:' "$tmp/out.log"; then
    if [ $visible_check = 0 ] || xdotool search --onlyvisible --pid "$pid" --name '^Tavrin$' >/dev/null 2>&1; then
      ok=1; break
    fi
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
cat "$tmp/out.log"
[ $ok = 1 ] || fail "the application did not start or its window did not show"
grep -q 'start arguments: first | with space (2)' "$tmp/out.log" || fail "start arguments not passed as given"
# The libraries only a meeting, a call or an update uses are opened by the first one, not at start.
on_demand='lib(avcodec|avutil|gio-2\.0|gobject-2\.0|srtp2|nss3|ssl|crypto|vpx|jpeg|Xtst|Xcomposite|Xdamage|Xrandr|Xext|pulse-simple|zip|protobuf(-lite)?)\.so'
mapped=$(grep -oE "$on_demand" "/proc/$pid/maps" | sort -u | tr '\n' ' ')
[ -z "$mapped" ] || fail "libraries opened at start that only meetings, calls or updates use: $mapped"
kill "$pid"; wait "$pid" 2>/dev/null

# 2. No application library: exit code 1.
mkdir -p "$tmp/bare"
cp "$build/quenlo" "$tmp/bare/"
ln -s "$build/lib" "$tmp/bare/lib"
QT_QPA_PLATFORM=offscreen "$tmp/bare/quenlo" >"$tmp/bare.log" 2>&1
rc=$?
# A sanitizer report aborts the process (scripts/test.sh), but its exit is also 1 where a build
# sets it so: the expected code counts only when no report was made.
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$tmp/bare.log"; then
  cat "$tmp/bare.log"; fail "a sanitizer report in the host without data/app.so"
fi
[ $rc = 1 ] || { cat "$tmp/bare.log"; fail "expected exit code 1 without data/app.so, got $rc"; }
echo "PASS"
