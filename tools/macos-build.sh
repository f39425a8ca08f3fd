#!/usr/bin/env bash
# The plug-in for macOS: both slices cross-built with Zig's C++ toolchain
# (cmake/zig-macos-arm64.cmake, cmake/zig-macos-x86_64.cmake) at the same
# time, then joined by llvm-lipo into one universal libOnStepMount.dylib.
#
#   tools/macos-build.sh [--tests]    --tests: the unit tests too (compiled
#                                     and linked for macOS, not run)
# Builds in build/macos/{arm64,x86_64} (ONSTEP_MACOS_BUILD for build/macos);
# the universal file is build/macos/libOnStepMount.dylib, beside OnStep.ui.
# The macOS and the package stage both build here: one at a time, through
# the folder's lock. Environment: ONSTEP_JOBS (build jobs, shared by both).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${ONSTEP_MACOS_BUILD:-$root/build/macos}
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=(OnStepMount)
[[ ${1:-} == --tests ]] && targets+=(unit_tests)

mkdir -p "$base"
exec 9>"$base/.lock"
flock 9

zig=$(bash tools/macos-toolchain.sh "$base/toolchain")
# Zig keeps the libc++ it builds for each target in its cache: in the build tree.
export ZIG_GLOBAL_CACHE_DIR=$base/zig-cache ZIG_LOCAL_CACHE_DIR=$base/zig-cache

slice() {  # ARCH
  local dir=$base/$1
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/zig-macos-$1.cmake" \
    -DONSTEP_ZIG="$zig" -DCMAKE_BUILD_TYPE=Release -DONSTEP_PLUGIN_ONLY=ON >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$(( (jobs + 1) / 2 ))" --target "${targets[@]}"
}
mkdir -p "$base/logs"
slice arm64 >"$base/logs/arm64.log" 2>&1 &
arm64=$!
slice x86_64 >"$base/logs/x86_64.log" 2>&1 &
x86_64=$!
failed=()
wait "$arm64" || failed+=(arm64)
wait "$x86_64" || failed+=(x86_64)
for arch in arm64 x86_64; do
  echo "== macOS $arch build"
  cat "$base/logs/$arch.log"
done
((${#failed[@]} == 0)) || { echo "macos-build: FAILED: the ${failed[*]} build" >&2; exit 1; }

lipo=$(dirname "$(sed -n 's/^ONSTEP_LD64:FILEPATH=//p' "$base/arm64/CMakeCache.txt")")/llvm-lipo
rm -f "$base/libOnStepMount.dylib"
"$lipo" -create "$base/arm64/libOnStepMount.dylib" "$base/x86_64/libOnStepMount.dylib" \
  -output "$base/libOnStepMount.dylib"
install -m 0644 "$root/dialog/OnStep.ui" "$base/OnStep.ui"
echo "universal: $base/libOnStepMount.dylib ($(stat -c %s "$base/libOnStepMount.dylib") bytes)"
