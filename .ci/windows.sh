#!/usr/bin/env bash
# Windows build of the plug-in: cross-compiles OnStepMount.dll and the unit
# tests with mingw-w64 (posix threads), checks the DLL's export and import
# tables, and runs the unit tests under wine64. Exits non-zero on any failure.
#
#   bash .ci/windows.sh            build dir: <repo>/build-windows
#   ONSTEP_WINDOWS_BUILD=/path bash .ci/windows.sh
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ONSTEP_WINDOWS_BUILD:-$ROOT/build-windows}
TRIPLE=x86_64-w64-mingw32
OBJDUMP=$TRIPLE-objdump
START=$SECONDS

step() { printf '\n== windows: %s\n' "$*"; }
fail() { printf 'windows: FAILED: %s\n' "$*" >&2; exit 1; }

find_wine() {
    local candidate
    for candidate in "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
        if [[ -n $candidate && -x $candidate ]]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# ---- Toolchain, GoogleTest sources and wine from the distribution.
missing=()
command -v "$TRIPLE-g++-posix" >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v "$OBJDUMP" >/dev/null || missing+=(binutils-mingw-w64-x86-64)
find_wine >/dev/null || missing+=(wine64)
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
if ((${#missing[@]})); then
    step "installing ${missing[*]}"
    SUDO=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || fail "need root or sudo to install ${missing[*]}"
        SUDO=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -q
    "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
WINE=$(find_wine) || fail "wine64 not found after installation"

# ---- Configure and build.
step "configure $BUILD"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DONSTEP_PLUGIN_ONLY=ON

step "build OnStepMount.dll, unit_tests.exe and plugin_dll_tests.exe"
cmake --build "$BUILD" --parallel "$(nproc)" --target OnStepMount unit_tests plugin_dll_tests

DLL=$BUILD/OnStepMount.dll
EXE=$BUILD/tests/unit_tests.exe
LOADER=$BUILD/plugin_dll_tests.exe
for built in "$DLL" "$EXE" "$LOADER"; do
    [[ -f $built ]] || fail "$built was not built"
done
[[ -f $BUILD/OnStep.ui ]] || fail "OnStep.ui was not placed beside the DLL"

# ---- The DLL: a 64-bit PE exporting exactly the two entry points,
# undecorated, with the C++ runtime linked in.
step "check $DLL"
headers=$("$OBJDUMP" -p "$DLL")
"$OBJDUMP" -f "$DLL" | grep -q 'file format pei-x86-64' || fail "not a PE32+ x86-64 image"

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
check_imports "$EXE"
check_imports "$LOADER"
echo "size: $(stat -c %s "$DLL") bytes"

# ---- Unit tests under wine, in a prefix of the build's own. The first run
# creates the prefix; mono and gecko are declined so nothing asks to install.
step "unit tests under $WINE"
export WINEPREFIX=$BUILD/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wineserver() {
    local server
    for server in "$(command -v wineserver || true)" /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
        if [[ -n $server && -x $server ]]; then
            "$server" -k 2>/dev/null || true
            return
        fi
    done
}
trap stop_wineserver EXIT

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    timeout 300 "$WINE" wineboot --init >"$BUILD/wineboot.log" 2>&1 ||
        { cat "$BUILD/wineboot.log" >&2; fail "wine prefix could not be created"; }
fi

# run_under_wine <exe> <directory>: the exe's tests must all pass, and at
# least one must run.
run_under_wine() {
    local exe=$1 dir=$2 log status
    log=$BUILD/$(basename "$exe" .exe).wine.log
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

step "passed in $((SECONDS - START)) s"
