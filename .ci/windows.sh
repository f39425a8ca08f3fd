#!/usr/bin/env bash
# Windows build of the plug-in: cross-compiles libOnStepMount.dll and the
# unit tests with mingw-w64 (posix threads), checks the DLL's export and
# import tables, checks every host interface table against the Microsoft ABI
# (as clang computes it; on x86 also the thiscall convention of every entry),
# runs the unit tests under wine, and runs a whole session from a host built
# by clang for the Microsoft ABI without any runtime. Exits non-zero on any
# failure.
#
#   bash .ci/windows.sh            64-bit, build dir: <repo>/build-windows
#   bash .ci/windows.sh 32         32-bit (the host's x86 edition), <repo>/build-windows32
#   ONSTEP_WINDOWS_BUILD=/path bash .ci/windows.sh      (ONSTEP_WINDOWS32_BUILD for 32)
#   ONSTEP_JOBS=N                  build jobs (default: all cores)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIDTH=${1:-64}
case $WIDTH in
64)
    BUILD=${ONSTEP_WINDOWS_BUILD:-$ROOT/build-windows}
    TRIPLE=x86_64-w64-mingw32
    ARCH=x86_64            # the layout check's and clang's name
    PE_FORMAT=pei-x86-64
    MACHINE=x64
    WINEARCH=win64
    MINGW_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
    WINE_PACKAGES=(wine64)
    ;;
32)
    BUILD=${ONSTEP_WINDOWS32_BUILD:-$ROOT/build-windows32}
    TRIPLE=i686-w64-mingw32
    ARCH=i686
    PE_FORMAT=pei-i386
    MACHINE=x86
    WINEARCH=win32
    MINGW_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686)
    # Debian's 32-bit wine: the i386 loader beside the wine wrapper.
    WINE_PACKAGES=(wine wine32:i386)
    ;;
*)
    echo "usage: $0 [64|32]" >&2
    exit 2
    ;;
esac
OBJDUMP=$TRIPLE-objdump
JOBS=${ONSTEP_JOBS:-$(nproc)}
START=$SECONDS

# The package stage builds in the same folder: configure and build hold the
# folder's lock, one build at a time. Once built, every target is up to date,
# so a later build there changes nothing that the tests below use.
locked() { mkdir -p "$BUILD"; flock -o "$BUILD/.lock" "$@"; }

step() { printf '\n== windows %s-bit: %s\n' "$WIDTH" "$*"; }
fail() { printf 'windows %s-bit: FAILED: %s\n' "$WIDTH" "$*" >&2; exit 1; }

find_wine() {
    local candidate candidates
    if ((WIDTH == 64)); then
        candidates=("$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)")
    else
        # The 32-bit loader itself: the wrapper would also start 64-bit wine.
        [[ -x /usr/lib/wine/wine && -e /usr/lib/i386-linux-gnu/wine ]] || return 1
        candidates=(/usr/lib/wine/wine)
    fi
    for candidate in "${candidates[@]}"; do
        if [[ -n $candidate && -x $candidate ]]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# ---- Toolchain, GoogleTest sources and wine from the distribution.
missing=()
command -v "$TRIPLE-g++-posix" >/dev/null || missing+=("${MINGW_PACKAGES[0]}")
command -v "$OBJDUMP" >/dev/null || missing+=("${MINGW_PACKAGES[1]}")
find_wine >/dev/null || missing+=("${WINE_PACKAGES[@]}")
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
# The Microsoft-ABI side: clang's layouts and a host built and linked by LLVM.
command -v clang++ >/dev/null || missing+=(clang)
command -v lld-link >/dev/null || missing+=(lld)
command -v llvm-dlltool >/dev/null || missing+=(llvm)
command -v python3 >/dev/null || missing+=(python3)
if ((${#missing[@]})); then
    step "installing ${missing[*]}"
    SUDO=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || fail "need root or sudo to install ${missing[*]}"
        SUDO=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    # wine32 comes from the i386 architecture of the same archive.
    if [[ " ${missing[*]} " == *:i386* ]] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
        "${SUDO[@]}" dpkg --add-architecture i386
    fi
    source "$ROOT/tools/apt-retry.sh"
    apt update -q
    apt install -y -q --no-install-recommends "${missing[@]}"
fi
WINE=$(find_wine) || fail "no $WIDTH-bit wine after installation"

# ---- Configure and build.
step "configure $BUILD"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
locked cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-$ARCH.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DONSTEP_PLUGIN_ONLY=ON

step "build libOnStepMount.dll, unit_tests.exe and plugin_dll_tests.exe"
locked cmake --build "$BUILD" --parallel "$JOBS" --target OnStepMount unit_tests plugin_dll_tests

DLL=$BUILD/libOnStepMount.dll
EXE=$BUILD/tests/unit_tests.exe
LOADER=$BUILD/plugin_dll_tests.exe
for built in "$DLL" "$EXE" "$LOADER"; do
    [[ -f $built ]] || fail "$built was not built"
done
[[ -f $BUILD/OnStep.ui ]] || fail "OnStep.ui was not placed beside the DLL"

# ---- The DLL: a PE of this width exporting exactly the two entry points,
# undecorated (on x86 neither a leading underscore nor an @N suffix), with
# the C++ runtime linked in, importing only system DLLs.
step "check $DLL"
headers=$("$OBJDUMP" -p "$DLL")
# Every check reads a whole output, never through a pipe into an early-exiting
# reader (grep -q, head): under pipefail its writer's SIGPIPE would fail the check.
grep -q "file format $PE_FORMAT\$" <<<"$("$OBJDUMP" -f "$DLL")" || fail "not a $PE_FORMAT image"

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
               table && /^[[:space:]]*$/ {table = 0}
               table {print $NF}' <<<"$headers" | sort)
expected=$(printf '%s\n' sbPlugInFactory2 sbPlugInName2)
echo "exports:"
sed 's/^/  /' <<<"$exports"
[[ $exports == "$expected" ]] || fail "export table is not exactly sbPlugInName2 and sbPlugInFactory2"

check_imports() {
    local image=$1 imports
    imports=$("$OBJDUMP" -p "$image" | awk '/DLL Name:/ {print $3}')
    echo "imports of $(basename "$image"):"
    sed 's/^/  /' <<<"$imports"
    if grep -qiE 'libstdc\+\+|libgcc|libwinpthread' <<<"$imports"; then
        fail "$(basename "$image") needs a toolchain runtime DLL"
    fi
}
check_imports "$DLL"
# The plug-in needs the system alone: the C runtime, the kernel and, for the
# network link, Winsock 2.
unexpected=$("$OBJDUMP" -p "$DLL" | awk '/DLL Name:/ {print $3}' |
    grep -viE '^(KERNEL32|msvcrt|WS2_32)\.dll$' || true)
[[ -z $unexpected ]] || fail "libOnStepMount.dll imports more than KERNEL32, msvcrt and WS2_32: $unexpected"
check_imports "$EXE"
check_imports "$LOADER"
echo "size: $(stat -c %s "$DLL") bytes"

# ---- Every host interface table, slot by slot, as a Microsoft-built host
# lays it out. The fixtures hold what must be refused: an overload pair and a
# redeclared override of a further base's operation.
step "interface tables against the Microsoft $MACHINE ABI"
python3 "$ROOT/tests/windows/msvc_layout_check.py" --root "$ROOT" --arch "$ARCH" ||
    fail "an interface table differs from the Microsoft $MACHINE ABI"
expect_refused() {
    local fixture=$1 expected=$2 log
    log=$BUILD/layout-$(basename "$fixture" .h).log
    if python3 "$ROOT/tests/windows/msvc_layout_check.py" --root "$ROOT" --arch "$ARCH" \
        --header "$ROOT/tests/windows/layout_fixtures/$fixture" >"$log" 2>&1; then
        cat "$log" >&2
        fail "the layout check accepted $fixture"
    fi
    grep -qF "$expected" "$log" || { cat "$log" >&2; fail "the layout check did not name: $expected"; }
    echo "refused as expected: $expected"
}
expect_refused overload_pair.h \
    "OverloadedInterface slot 1: Microsoft ABI has int set(double), the Windows build has int set(int)"
expect_refused redeclared_override.h \
    "Combined (table of its base RootTable) slot 2: Microsoft ABI has int last(), the Windows build has int other()"
if ((WIDTH == 32)); then
    expect_refused cdecl_member.h "g++ ($TRIPLE-g++-posix): a member function is not thiscall"
    grep -qF "ConventionProbe_CdeclInterface::second(int)" "$BUILD/layout-cdecl_member.log" ||
        fail "the thiscall check did not name CdeclInterface::second"
fi

# ---- The Microsoft-ABI host: clang for the -pc-windows-msvc target of this
# width, no runtime, kernel32 alone.
step "build the Microsoft-ABI host"
MSHOST=$BUILD/msvc_host.exe
bash "$ROOT/tests/windows/msvc_host/build.sh" "$WIDTH" "$MSHOST"
imports=$("$OBJDUMP" -p "$MSHOST" | awk '/DLL Name:/ {print $3}')
[[ $imports == KERNEL32.dll || $imports == kernel32.dll ]] ||
    fail "the Microsoft-ABI host imports more than kernel32: $imports"

# ---- Unit tests under wine, in a prefix of the build's own. The first run
# creates the prefix; mono and gecko are declined so nothing asks to install.
step "unit tests under $WINE"
export WINEPREFIX=$BUILD/wineprefix
export WINEARCH
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINESERVER=
for server in "$(command -v wineserver || true)" /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
    if [[ -n $server && -x $server ]]; then
        WINESERVER=$server
        break
    fi
done
[[ -n $WINESERVER ]] || fail "no wineserver"
stop_wineserver() { "$WINESERVER" -k 2>/dev/null || true; }
trap stop_wineserver EXIT
# Each run waits for the server of the one before to end: a wine program
# started while an idle server is exiting loses its connection to it
# ("recvmsg: Connection reset by peer").
server_gone() { timeout 60 "$WINESERVER" -w 2>/dev/null || true; }

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    timeout 300 "$WINE" wineboot --init >"$BUILD/wineboot.log" 2>&1 ||
        { cat "$BUILD/wineboot.log" >&2; fail "wine prefix could not be created"; }
fi

# run_under_wine <exe> <directory>: the exe's tests must all pass, and at
# least one must run.
run_under_wine() {
    local exe=$1 dir=$2 log status
    log=$BUILD/$(basename "$exe" .exe).wine.log
    server_gone
    set +e
    (cd "$dir" && timeout 900 "$WINE" "$exe" --gtest_color=no) 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    ((status == 0)) || fail "$(basename "$exe") under wine exited with $status"
    grep -qE '^\[==========\] [1-9][0-9]* tests? from .* ran\.' "$log" ||
        fail "$(basename "$exe") ran no test"
    grep -q '^\[  PASSED  \]' "$log" || fail "$(basename "$exe") did not report success"
}
run_under_wine "$EXE" "$BUILD/tests"

# The DLL itself, loaded by name from beside the executable.
step "plug-in DLL loaded under wine"
run_under_wine "$LOADER" "$BUILD"

# A session through the tables from the Microsoft-ABI host; it prints
# "PASSED <n> checks, 0 failures" only when every answer was right.
step "Microsoft-ABI host session under wine"
mslog=$BUILD/msvc_host.wine.log
server_gone
set +e
(cd "$BUILD" && timeout 300 "$WINE" "$MSHOST") 2>&1 | tee "$mslog"
status=${PIPESTATUS[0]}
set -e
((status == 0)) || fail "the Microsoft-ABI host session exited with $status"
grep -qE '^PASSED [1-9][0-9]* checks, 0 failures' "$mslog" ||
    fail "the Microsoft-ABI host session did not pass"
# Loaded from beside the host, the build's own DLL.
grep -qiF "\\$(basename "$BUILD")\\libOnStepMount.dll" "$mslog" ||
    fail "the Microsoft-ABI host did not load the build's DLL"

step "passed in $((SECONDS - START)) s"
