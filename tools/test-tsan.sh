#!/usr/bin/env bash
# ThreadSanitizer stage: the unit, host, simulator, command-line and
# end-to-end tests built with -fsanitize=thread and run by ctest. The first
# data race (or lock misuse) a test reports stops it with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
dir=build/tsan

start=$(date +%s)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONSTEP_TSAN=ON >/dev/null
cmake --build "$dir" -j "$jobs"
echo "tsan build: $(( $(date +%s) - start )) s"

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$root/tools/tsan-suppressions.txt"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
echo "tsan stage: $(( $(date +%s) - start )) s"
