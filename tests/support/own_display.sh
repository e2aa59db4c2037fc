# Sourced by the test scripts. start_own_display <folder> <WxHxD> [Xvfb option...] starts an Xvfb
# on a display number that no other server holds, and exports DISPLAY once a client has connected
# to it; xvfb_pid is the server's. The number is this run's only when the display's lock file
# names this server: Xvfb takes that file atomically, while with -displayfd it takes none, and two
# servers started at the same moment could then share a number until the second one gave up. A
# number whose lock file is there (a live server's or a stale one) is never tried; a server that
# loses its number is replaced by another, up to five. The server never resets when its last
# client leaves (-noreset): the check here is a client, and a server that resets as it leaves
# refuses whoever connects next, such as the program under test. Returns non-zero, with the
# reason on stderr, when none answers.
start_own_display() {
  local folder=$1 geometry=$2 started=0 pick number
  shift 2
  for pick in $(seq 1 50); do
    [ "$started" -lt 5 ] || break
    number=$((100 + RANDOM % 900))
    [ -e "/tmp/.X$number-lock" ] && continue
    started=$((started + 1))
    Xvfb ":$number" -screen 0 "$geometry" -nolisten tcp -noreset "$@" >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock")" = "$xvfb_pid" ] &&
         DISPLAY=":$number" timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$number"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    echo "Xvfb on :$number, try $started of 5, did not answer: $(cat "$folder/xvfb.log")" >&2
  done
  [ "$started" -gt 0 ] || echo "Xvfb: every display number tried ($pick) was held already" >&2
  xvfb_pid=
  return 1
}
