#!/usr/bin/env bash
# The same tests as the plain stage, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; the first report stops the test with a failure.
# Built with -Og and line tables: GCC's instrumentation at -O2 with full debug
# information takes several times as long to compile, for no finding more.
# The manual pages are not built: no test reads them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec bash tools/build-and-test.sh build/ci-sanitize -DONSTEP_SANITIZE=ON -DONSTEP_MANPAGES=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG"
