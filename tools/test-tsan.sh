#!/usr/bin/env bash
# ThreadSanitizer stage: the unit, host, simulator, command-line and
# end-to-end tests built with -fsanitize=thread and run by ctest. The first
# data race (or lock misuse) a test reports stops it with a failure. Built
# at -O1 with line tables, as ThreadSanitizer's own documentation suggests;
# the manual pages are not built: no test reads them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/deps.sh
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$root/tools/tsan-suppressions.txt"
exec bash tools/build-and-test.sh build/tsan -DONSTEP_TSAN=ON -DONSTEP_MANPAGES=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
