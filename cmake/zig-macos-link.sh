#!/bin/sh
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
set -eu
zig=$1 target=$2 arch=$3 min=$4 ld64=$5 output=$6 install_name=$7
shift 7
[ "$1" = -- ] && shift

objects='' archives='' options=''
quoted() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
for arg in "$@"; do
  case $arg in
    *.o|*.obj) objects="$objects $(quoted "$arg")" ;;
    *.a) archives="$archives $(quoted "$arg")" ;;
    -Wl,*)
      rest=${arg#-Wl,}
      old_ifs=$IFS; IFS=,
      for part in $rest; do options="$options $(quoted "$part")"; done
      IFS=$old_ifs ;;
    -l*) options="$options $(quoted "$arg")" ;;
  esac
done

probe=$output.zig-link
verbose=$(eval "ZIG_VERBOSE_LINK=1 \"\$zig\" c++ -target \"\$target\" -shared -o \"\$probe\" $objects $archives" 2>&1) || {
  printf '%s\n' "$verbose" >&2
  echo "zig-macos-link: zig could not link $output" >&2
  exit 1
}
rm -f "$probe"
runtime=''
for word in $verbose; do
  case $word in
    */libc++abi.a|*/libc++.a|*/libcompiler_rt.a) runtime="$runtime $(quoted "$word")" ;;
  esac
done
sdk=$(printf '%s\n' "$verbose" | sed -n 's/.*-platform_version macos [0-9.]* \([0-9.]*\).*/\1/p' | head -n 1)
libsystem=$(dirname "$zig")/lib/libc/darwin/libSystem.tbd
[ -n "$runtime" ] && [ -n "$sdk" ] && [ -f "$libsystem" ] || {
  printf '%s\n' "$verbose" >&2
  echo "zig-macos-link: zig's link line names no runtime archives or SDK version" >&2
  exit 1
}

eval "\"\$ld64\" -dylib -arch \"\$arch\" -platform_version macos \"\$min\" \"\$sdk\" \
  -install_name \"\$install_name\" -dead_strip -S -adhoc_codesign -o \"\$output\" \
  $objects $archives $runtime \"\$libsystem\" $options"
