#!/usr/bin/env bash
# The main job, on a fresh Debian machine, from the repository root:
# makes sure the packages are there (tools/deps.sh installs them as root,
# otherwise names the apt-get line and stops), builds what is missing in
# build/demo, then drives the simulated mount through the plug-in with the
# command-line host, showing every byte on the serial line: link, status, a
# goto with its progress line, park, unpark, unlink.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh

dir=build/demo
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Only the plug-in, the command-line host and the simulator; ninja skips what is up to date.
cmake --build "$dir" --target OnStepMount onstep-mount onstep-sim

# A settings file of the demo's own: the user's settings are neither read nor changed.
settings="$dir/demo-settings.ini"
rm -f "$settings"

# The simulator's sky starts with the goto's target an hour east of the meridian.
target_ra=05:30:00
target_dec=-16:42:58
commands=(
  "status"
  "goto $target_ra $target_dec"
  "park"
  "status"
  "unpark"
  "status"
)

cat <<EOF
== onstep-mount --sim --trace shell
   The simulator (onstep-sim) starts on a pseudo-terminal; the plug-in links to it
   with the first command and unlinks at the end. Lines "  <ms> ms > ..." are bytes
   written to the controller, "  <ms> ms < ..." its replies.
   Commands: $(printf '%s; ' "${commands[@]}")quit
EOF
"$dir/onstep-mount" --settings "$settings" --sim --sim-args "--lst 4.5" --trace shell \
  <<<"$(printf '%s\n' "${commands[@]}" quit)"
echo "== done: linked, status, goto, park, unpark, unlinked; the simulator has stopped"
