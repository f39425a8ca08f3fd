#!/usr/bin/env bash
# Configures DIR with the given cmake arguments, builds it and runs its tests
# with ctest; the stage scripts share it.
#   tools/build-and-test.sh DIR [CMAKE_ARG...]
# ONSTEP_JOBS sets the build jobs (default: every core). ctest runs four times
# as many tests at once: the tests that take long wait on real time (the
# simulator's motion, the link's time-outs) rather than compute, and they are
# given a high cost so that they start first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:?usage: tools/build-and-test.sh DIR [CMAKE_ARG...]}
shift
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}

start=$SECONDS
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
echo "$dir: built in $((SECONDS - start)) s"
ctest --test-dir "$dir" -j "$((jobs * 4))" --output-on-failure --timeout 600
echo "$dir: built and tested in $((SECONDS - start)) s"
