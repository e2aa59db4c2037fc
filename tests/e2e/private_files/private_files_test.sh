#!/usr/bin/env bash
# What the client keeps for its user is the user's alone: under a umask of 0, which would leave
# every file made with the system's defaults open to all, quenlo starts on a profile that an older
# version left with wide modes (folders 0755, files 0644), and the user signs in. Then every folder
# of the client's own is 0700 and every file in it 0600: the preferences, the lock, the image
# cache (old entries and new), and nothing below the client's folders is open to group or others.
# Usage: private_files_test.sh <build dir> <logging server>
set -u
build=$1
server_bin=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../support/client_run.sh"
begin_client_test "$server_bin"

# A profile as an older version left it: its folders 0755 and its files 0644, with the server and
# the user name remembered.
use_profile "$tmp/home"
data=$XDG_DATA_HOME/Tavrin
cache=$XDG_CACHE_HOME/Tavrin
mkdir -p "$data/Tavrin" "$cache/Tavrin/images"
printf '%s\n' "{\"version\": 1, \"values\": {\"server_host\": \"$host\",
  \"login_remember_username\": true, \"login_saved_username\": \"alice\"}}" \
  >"$data/Tavrin/preferences.json"
printf 'old' >"$cache/Tavrin/images/left-by-an-older-version"
chmod 755 "$XDG_DATA_HOME" "$data" "$data/Tavrin" "$XDG_CACHE_HOME" "$cache" "$cache/Tavrin" \
  "$cache/Tavrin/images"
chmod 644 "$data/Tavrin/preferences.json" "$cache/Tavrin/images/left-by-an-older-version"

# quenlo in a session bus with a keyring of the profile's own, under a umask of 0.
launch_client "$build/quenlo" 000
type_at_sign_in demo123

signed_in=0
for _ in $(seq 1 300); do
  grep -q '"path":"/auth/login"' "$tmp/requests.jsonl" 2>/dev/null && signed_in=1 && break
  sleep 0.05
done
[ $signed_in = 1 ] || { cat "$tmp/app.log"; fail "no sign-in reached the server"; }

# The client's files after the start and the sign-in: path (a glob for files named by content)
# and mode.
table="
$data 700
$data/Tavrin 700
$data/Tavrin/preferences.json 600
$data/Tavrin/client.lock 600
$cache 700
$cache/Tavrin 700
$cache/Tavrin/images 700
$cache/Tavrin/images/left-by-an-older-version 600
$cache/Tavrin/images/[0-9a-f]* 600
"
# Each one is there once the main window has shown the conversations and their avatars.
all_there() {
  while read -r pattern mode; do
    [ -n "$pattern" ] || continue
    compgen -G "$pattern" >/dev/null || return 1
  done <<<"$table"
}
for _ in $(seq 1 300); do all_there && break; sleep 0.05; done
# The preferences are saved after the sign-in: a save in flight ends first.
sleep 1
failures=0
while read -r pattern mode; do
  [ -n "$pattern" ] || continue
  found=0
  for path in $pattern; do
    [ -e "$path" ] || continue
    found=1
    actual=$(stat -c %a "$path")
    [ "$actual" = "$mode" ] || { echo "FAIL: $path is $actual, not $mode"; failures=$((failures + 1)); }
  done
  [ $found = 1 ] || { echo "FAIL: nothing at $pattern"; failures=$((failures + 1)); }
done <<<"$table"
# Nothing the client keeps is open to group or others, whatever it is called.
open=$(find "$data" "$cache" -perm /077 ! -type l -printf '%m %p\n')
[ -z "$open" ] || { echo "FAIL: open to group or others:"; echo "$open"; failures=$((failures + 1)); }
if [ $failures != 0 ]; then
  find "$data" "$cache" -printf '%m %p\n'
  cat "$tmp/app.log"
  fail "$failures of the client's files are not its user's alone"
fi
echo "PASS"
