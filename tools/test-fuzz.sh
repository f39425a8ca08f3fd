#!/usr/bin/env bash
# Fuzzing stage: a clang build with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for a bounded time on its
# seed corpus, all at once. Any crash, leak, hang, memory blow-up or
# sanitizer report fails the stage; the reproducer is left in build/fuzz/artifacts.
# Usage: tools/test-fuzz.sh [seconds per target, default 50]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-50}
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}
dir=build/fuzz

bash tools/deps.sh clang libclang-rt-14-dev

start=$(date +%s)
# -O1 with line tables: half the build time of -O2 with full debug
# information, and every report still names its file and line.
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DONSTEP_FUZZ=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_targets
echo "fuzz build: $(( $(date +%s) - start )) s"

targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

mkdir -p "$dir/artifacts" "$dir/logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
  work="$dir/corpus/$t"      # new inputs land here; the committed seeds stay as they are
  mkdir -p "$work" "tests/fuzz/corpus/${t%_fuzz}"
  "$dir/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    "$work" "tests/fuzz/corpus/${t%_fuzz}" >"$dir/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=0; else status=$?; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log" | tail -1)
  # A sanitizer report that did not stop the run still fails it.
  if [ "$status" -ne 0 ] || grep -qE '^(==[0-9]+==ERROR|SUMMARY: )|runtime error:' "$dir/logs/$t.log"; then
    echo "FAIL $t (exit $status): see $dir/logs/$t.log"
    grep -m 8 -E 'ERROR|runtime error|property failed|SUMMARY|Test unit written' "$dir/logs/$t.log" || true
    failed=1
  else
    echo "ok   $t: ${runs:-?} executions in ${seconds} s"
  fi
done
echo "fuzzing: $(( $(date +%s) - start )) s in all"
exit $failed
