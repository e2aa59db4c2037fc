# Sourced by the test scripts. start_own_display <folder> <WxHxD> starts an Xvfb on a display
# number that no other server holds, and exports DISPLAY once a client has connected to it;
# xvfb_pid is the server's. The number is this run's only when the display's lock file names this
# server: Xvfb takes that file atomically, while with -displayfd it takes none, and two servers
# started at the same moment could then share a number until the second one gave up. A number
# already taken is replaced by another, up to five times. Returns non-zero, with the server's
# words on stderr, when none answers.
start_own_display() {
  local folder=$1 geometry=$2 attempt number
  for attempt in 1 2 3 4 5; do
    number=$((100 + RANDOM % 900))
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 "$geometry" -nolisten tcp >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      if [ "$(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)" = "$xvfb_pid" ] &&
         DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$number"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    echo "Xvfb on :$number, try $attempt of 5, did not answer: $(cat "$folder/xvfb.log")" >&2
  done
  xvfb_pid=
  return 1
}
