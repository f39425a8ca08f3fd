#!/usr/bin/env bash
# The macOS stage: the plug-in and its unit tests cross-built for macOS
# (arm64 and x86_64) with warnings as errors, the universal dylib checked file
# by file (tests/macos/macho_check.py), the checker itself against stand-ins
# it must refuse, the host tables against both Apple targets' layout, and
# install.command against fake trees of the program under dash, bash --posix
# and zsh. Nothing here runs on a Mac: the tests are compiled and linked for
# macOS, not run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${ONSTEP_MACOS_BUILD:-$root/build/macos}
start=$SECONDS
step() { printf '\n== macos: %s (at %d s)\n' "$*" "$((SECONDS - start))"; }
fail() { printf 'macos: FAILED: %s\n' "$*" >&2; exit 1; }

bash tools/deps.sh lld llvm clang python3 dash zsh googletest
zig=$(bash tools/macos-toolchain.sh "$base/toolchain")
export ZIG_GLOBAL_CACHE_DIR=$base/zig-cache ZIG_LOCAL_CACHE_DIR=$base/zig-cache
tbd=$(dirname "$zig")/lib/libc/darwin/libSystem.tbd
llvm_bin=
for dir in /usr/lib/llvm-*/bin; do [[ -x $dir/llvm-lipo ]] && llvm_bin=$dir; done
[[ -n $llvm_bin ]] || fail "no llvm-lipo under /usr/lib/llvm-*/bin"

# What needs no build runs beside it.
source "$root/tools/side-jobs.sh"
trap side_stop EXIT
logs=$base/stage-logs
rm -rf "$logs"

layout_checks() {
  python3 tests/macos/itanium_layout_check.py --root "$root" --zig "$zig" || return 1
  local fixture expected log
  for fixture in "apple_only_slot.h|PlatformSlotInterface slot 2: macOS (arm64-apple-macos11) has int appleOnly(), Linux (aarch64-linux-gnu) has int shared()" \
                 "long_double_member.h|WideNumberInterface: size and base offsets (16, []) for macOS (arm64-apple-macos11), (32, []) for Linux (aarch64-linux-gnu)"; do
    expected=${fixture#*|}
    log=$logs/layout-${fixture%%|*}.log
    if python3 tests/macos/itanium_layout_check.py --root "$root" --zig "$zig" \
        --header "$root/tests/macos/layout_fixtures/${fixture%%|*}" >"$log" 2>&1; then
      cat "$log"; echo "the layout check accepted ${fixture%%|*}"; return 1
    fi
    grep -qF "$expected" "$log" || { cat "$log"; echo "the layout check did not name: $expected"; return 1; }
    echo "refused as expected: $expected"
  done
}
step "layout check, checker stand-ins and install.command, beside the build"
side_job layout "$logs/layout.log" layout_checks
side_job standins "$logs/standins.log" bash tests/macos/macho_check_test.sh \
  "$zig" "$llvm_bin/ld64.lld" "$llvm_bin/llvm-lipo" "$tbd" "$base/macho-fixtures"
side_job installer "$logs/installer.log" bash tests/macos/install_command_test.sh \
  packaging/macos/install.command "$base/install-command"

step "build both slices with the unit tests, and join them"
bash tools/macos-build.sh --tests || fail "the macOS build"
dylib=$base/libOnStepMount.dylib
for arch in arm64 x86_64; do
  [[ -f $base/$arch/tests/unit_tests ]] || fail "the $arch unit tests were not linked"
done

step "the universal dylib, file by file"
echo "size: $(stat -c %s "$dylib") bytes"
for arch in arm64 x86_64; do
  echo "-- $arch load commands (llvm-objdump --macho --private-headers)"
  # One line a load command: its number, kind and what names it.
  "$llvm_bin/llvm-objdump" --macho --private-headers --arch="$arch" "$dylib" | awk '
    function flush() { if (line != "") print line; line = "" }
    /^Load command/ { flush(); line = $3 ":"; next }
    line == "" { next }
    $1 == "cmd" || $1 == "name" || ($1 == "segname" && line !~ / __/) { line = line " " $2 }
    $1 ~ /^(platform|minos|sdk|dataoff|datasize)$/ { line = line " " $1 " " $2 }
    END { flush() }'
done
python3 tests/macos/macho_check.py "$dylib" --arch arm64 --arch x86_64 --min 11.0 \
  --install-name @rpath/libOnStepMount.dylib --load /usr/lib/libSystem.B.dylib \
  --export _sbPlugInName2 --export _sbPlugInFactory2 --tbd "$tbd" --signed arm64 ||
  fail "the universal dylib"

failed=()
for job in layout standins installer; do
  step "$job"
  side_wait "$job" || failed+=("$job")
done
((${#failed[@]} == 0)) || fail "${failed[*]}"
step "passed in $((SECONDS - start)) s"
