#!/usr/bin/env bash
# Builds the Microsoft-ABI host: clang for the -pc-windows-msvc target of
# the given width, no C or C++ runtime, linked by lld-link against an import
# library of kernel32 alone. On x86 the import names keep their stdcall @N
# (which kernel32's exports drop: -k); on x64 there is none.
#   build.sh 64|32 OUT.exe
set -euo pipefail
width=$1 out=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
case $width in
64) arch=x86_64 machine=x64 dlltool=(-m i386:x86-64) ;;
32) arch=i686 machine=x86 dlltool=(-m i386 -k) ;;
*) echo "usage: $0 64|32 OUT.exe" >&2; exit 2 ;;
esac
work=${out%.exe}
# Through the build's compiler launcher (ccache) when there is one.
launcher=(${CMAKE_CXX_COMPILER_LAUNCHER:-})
"${launcher[@]}" clang++ -target "$arch-pc-windows-msvc" -std=c++17 -O1 -ffreestanding -nostdinc++ \
    -isystem "$root/tests/windows/freestanding" -I "$root" \
    -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra -Werror \
    -c "$here/msvc_host.cpp" -o "$work.obj"
if [[ $width == 32 ]]; then
    cp "$here/kernel32.def" "$work.kernel32.def"
else
    sed 's/@[0-9]*$//' "$here/kernel32.def" >"$work.kernel32.def"
fi
llvm-dlltool "${dlltool[@]}" -d "$work.kernel32.def" -l "$work.kernel32.lib"
lld-link /nologo /machine:"$machine" /entry:mainCRTStartup /subsystem:console /nodefaultlib \
    "$work.obj" "$work.kernel32.lib" /out:"$out"
