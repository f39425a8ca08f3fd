#!/usr/bin/env bash
# Runs every test: a warnings-as-errors build with all unit and end-to-end
# tests, the same again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the extra stages present in the tree (Windows build under wine,
# ThreadSanitizer, fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash tools/deps.sh clang

stage() { echo; echo "=== $*"; }

build_and_test() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

stage "build and test"
build_and_test build/ci

stage "build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build/ci-sanitize -DONSTEP_SANITIZE=ON

for extra in tools/test-*.sh; do
  [ -e "$extra" ] || continue
  stage "$(basename "$extra" .sh)"
  bash "$extra"
done

echo
echo "All tests passed."
