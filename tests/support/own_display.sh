# Sourced by the test scripts. start_own_display <folder> <WxHxD> starts an Xvfb on a display
# number that no other server holds, and exports DISPLAY once a client has connected to it;
# xvfb_pid is the server's. Two servers started at the same moment can both be told the same
# free number, and the one that loses is gone before a client connects: such a server is replaced,
# up to three times. Returns non-zero, with the server's words on stderr, when none answers.
start_own_display() {
  local folder=$1 geometry=$2 attempt
  for attempt in 1 2 3; do
    rm -f "$folder/display"
    exec 3>"$folder/display"
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 1 200); do [ -s "$folder/display" ] && break; sleep 0.05; done
    if [ -s "$folder/display" ]; then
      local display=":$(cat "$folder/display")"
      for _ in $(seq 1 50); do
        if DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1; then
          export DISPLAY=$display
          return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    echo "Xvfb, try $attempt of 3, did not answer: $(cat "$folder/xvfb.log")" >&2
  done
  xvfb_pid=
  return 1
}
