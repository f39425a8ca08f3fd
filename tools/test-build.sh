#!/usr/bin/env bash
# The plain stage: a warnings-as-errors build of everything, with every unit,
# host, simulator, command-line, end-to-end and reliability test; then the
# end-to-end, command-line, dialog and simulator tests once more with the
# clock 12 hours on (ONSTEP_CLOCK_SHIFT_HOURS sets another shift, whole hours).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
dir=build/ci
# Line tables are debug information enough for a failing test's backtrace,
# and take a fraction of the time that full debug information takes.
bash tools/build-and-test.sh "$dir" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

# A target near the equator is up for about half of each day: a test whose
# sky follows the computer's clock passes one of the two runs and fails the
# other. Every process sees the same shift (libfaketime through LD_PRELOAD);
# the monotonic clock, which the time-outs use, stays real.
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}
shift_hours=${ONSTEP_CLOCK_SHIFT_HOURS:-12}
[[ $shift_hours =~ ^-?[0-9]+$ ]] || { echo "ONSTEP_CLOCK_SHIFT_HOURS: not a whole number of hours: $shift_hours" >&2; exit 2; }
start=$SECONDS
echo "$dir: the end-to-end, command-line, dialog and simulator tests with the clock $shift_hours hours on"
FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$(printf '%+d' "$shift_hours")h" \
  ctest --test-dir "$dir" -L '^(e2e|cli|qt|sim)$' -j "$((jobs * 4))" --output-on-failure --timeout 300
echo "$dir: tested $shift_hours hours on in $((SECONDS - start)) s"
