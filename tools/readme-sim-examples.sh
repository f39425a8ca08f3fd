#!/usr/bin/env bash
# Runs, as written, every example of README.md and cli/README.md that moves
# the simulated mount (an `onstep-mount --sim` line with goto, park, unpark,
# move, guide, track or sync), with the built program and settings of its own.
# It runs as a test at the computer's hour and again 12 hours on: an example
# whose target is up only part of the day fails one of the two.
#   tools/readme-sim-examples.sh PATH/TO/onstep-mount
set -euo pipefail
program=$(realpath "${1:?usage: tools/readme-sim-examples.sh PATH/TO/onstep-mount}")
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The lines of the fenced blocks that start the simulator for a motion.
examples() {
  awk '/^```/ { inside = !inside; next }
       inside && /^(build\/demo\/)?onstep-mount .*--sim( |$)/ &&
       / (goto|park|unpark|move|guide|track|sync)( |$)/ { print }' "$@"
}

count=0
while IFS= read -r line; do
  count=$((count + 1))
  command=${line%%  #*}                       # the comment after the example
  command=${command#build/demo/onstep-mount}
  command=${command#onstep-mount}
  home=$scratch/$count
  mkdir -p "$home"
  echo "== $line"
  if ! (cd "$home" && HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state \
          eval "timeout 120 \"\$program\" $command") >"$home/out" 2>&1; then
    cat "$home/out"
    echo "readme-sim-examples: FAILED: $line" >&2
    exit 1
  fi
  tail -n 1 "$home/out"
done < <(examples "$root/README.md" "$root/cli/README.md")

((count > 0)) || { echo "readme-sim-examples: no example found" >&2; exit 1; }
echo "readme-sim-examples: all $count examples ran"
