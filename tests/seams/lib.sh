# Helpers for whole-program tests that stop quorlan_paused at a phase.
#   start_paused <phase[:n]> <note> <command...>   runs the command in the background
#                                                 with the pause asked for; sets $pid
#   wait_paused <note> <phase> [seconds]          waits until the program has paused there
#   resume_with <signal>                          sends the signal, then SIGCONT
#   wait_status                                   waits for the program; sets $status

start_paused() {
  local phase=$1 note=$2
  shift 2
  rm -f "$note"
  QUORLAN_PAUSE_AT=$phase QUORLAN_PAUSE_NOTE=$note "$@" &
  pid=$!
}

wait_paused() {
  local note=$1 phase=$2 limit=${3:-120} waited=0
  while ! grep -q "^$phase " "$note" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended before the phase $phase" >&2; return 1; fi
    sleep 0.05
    waited=$((waited + 1))
    if [ $waited -gt $((limit * 20)) ]; then echo "the program never reached the phase $phase" >&2; return 1; fi
  done
  # The note is written just before the program stops itself: wait for the stop.
  while [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != T ]; do sleep 0.01; done
}

resume_with() {
  kill -s "$1" "$pid"
  kill -s CONT "$pid" 2>/dev/null || true
}

wait_status() {
  status=0
  wait "$pid" || status=$?
}
