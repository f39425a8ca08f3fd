# Sourced by the stage scripts: commands that run beside the script's own
# work, each with its output in a log of its own, shown whole when it has
# ended, so that outputs never interleave.
#
#   side_job NAME LOG COMMAND...   start COMMAND in the background
#   side_wait NAME                 wait for it, show its log; its exit status
#   side_stop                      end every side job still running (for traps)
declare -A side_pid=() side_log=()

side_job() {
  local name=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 </dev/null &
  side_pid[$name]=$!
  side_log[$name]=$log
}

side_wait() {
  local name=$1 status=0
  wait "${side_pid[$name]}" || status=$?
  unset "side_pid[$name]"
  cat "${side_log[$name]}"
  return "$status"
}

# The process and everything it started (a build's compilers, wine).
side_tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do side_tree "$child"; done
}

side_stop() {
  local name pids
  for name in "${!side_pid[@]}"; do
    pids=$(side_tree "${side_pid[$name]}")
    kill -TERM $pids 2>/dev/null || true
  done
  return 0
}
