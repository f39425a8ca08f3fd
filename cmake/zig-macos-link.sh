#!/usr/bin/env bash
# Links a macOS dylib from Zig-compiled objects with LLVM's ld64.lld, which
# takes an export list (Zig's linker does not) and signs the file ad hoc.
# Zig links the same objects first, which builds (once, in its cache) the
# libc++, libc++abi and compiler runtime archives for the target, and tells,
# with ZIG_VERBOSE_LINK, where they are and which SDK version it records.
#
#   zig-macos-link.sh ZIG TARGET ARCH MIN_MACOS LD64 OUTPUT INSTALL_NAME -- ARGS...
#
# ARGS are what CMake puts on a link line: objects, archives, and -Wl,...
# options, which go to ld64.lld unchanged (-exported_symbols_list among
# them). Any other option is the compiler driver's and is left out.
set -euo pipefail
zig=$1 target=$2 arch=$3 min=$4 ld64=$5 output=$6 install_name=$7
shift 7
[[ ${1:-} == -- ]] && shift

inputs=() options=()
for arg in "$@"; do
  case $arg in
    *.o|*.obj|*.a) inputs+=("$arg") ;;
    -Wl,*) IFS=, read -r -a parts <<<"${arg#-Wl,}"; options+=("${parts[@]}") ;;
    -l*) options+=("$arg") ;;
  esac
done

probe=$output.zig-link
verbose=$(ZIG_VERBOSE_LINK=1 "$zig" c++ -target "$target" -shared -o "$probe" "${inputs[@]}" 2>&1) || {
  printf '%s\n' "$verbose" >&2
  echo "zig-macos-link: zig could not link $output" >&2
  exit 1
}
rm -f "$probe"
runtime=()
read -r -a words <<<"$(grep -m 1 '^zig ld' <<<"$verbose")"
for word in "${words[@]}"; do
  case $word in
    */libc++abi.a|*/libc++.a|*/libcompiler_rt.a) runtime+=("$word") ;;
  esac
done
sdk=$(sed -n 's/.*-platform_version macos [0-9.]* \([0-9.]*\).*/\1/p' <<<"$verbose" | head -n 1)
libsystem=$(dirname "$zig")/lib/libc/darwin/libSystem.tbd
if ((${#runtime[@]} == 0)) || [[ -z $sdk || ! -f $libsystem ]]; then
  printf '%s\n' "$verbose" >&2
  echo "zig-macos-link: zig's link line names no runtime archives or SDK version" >&2
  exit 1
fi

# -S: no debugger's entries, which would name the build's object files.
exec "$ld64" -dylib -arch "$arch" -platform_version macos "$min" "$sdk" \
  -install_name "$install_name" -dead_strip -S -adhoc_codesign -o "$output" \
  "${inputs[@]}" "${runtime[@]}" "$libsystem" "${options[@]}"
