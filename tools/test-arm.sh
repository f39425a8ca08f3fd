#!/usr/bin/env bash
# The plug-in for ARM Linux: cross builds with Debian's aarch64-linux-gnu and
# arm-linux-gnueabihf compilers, each library checked as it ships (exports,
# needed libraries, symbol versions), the plug-in's unit tests and the
# loader test run under qemu-user, and for aarch64 also onstep-mount and
# onstep-sim with one goto against the simulator and plugin install into
# fake host trees, all under qemu. Exits
# non-zero on any failure.
#
#   bash tools/test-arm.sh            build dirs: <repo>/build/arm/<triple>
#   ONSTEP_ARM_BUILD=/path bash tools/test-arm.sh
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ONSTEP_ARM_BUILD:-$ROOT/build/arm}
TARGETS=(aarch64-linux-gnu arm-linux-gnueabihf)
START=$SECONDS

step() { printf '\n== arm: %s\n' "$*"; }
fail() { printf 'arm: FAILED: %s\n' "$*" >&2; exit 1; }

source "$ROOT/tools/apt-retry.sh"

# ---- Cross compilers, qemu, GoogleTest sources, the header-only libraries.
missing=()
for triple in "${TARGETS[@]}"; do
    command -v "$triple-g++" >/dev/null || missing+=("g++-$triple")
done
command -v qemu-aarch64 >/dev/null || command -v qemu-aarch64-static >/dev/null || missing+=(qemu-user)
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
[[ -f /usr/share/cmake/CLI11/CLI11Config.cmake ]] || missing+=(libcli11-dev)
[[ -d /usr/share/cmake/nlohmann_json ]] || missing+=(nlohmann-json3-dev)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v pkg-config >/dev/null || missing+=(pkg-config)
command -v c++filt >/dev/null || missing+=(binutils)
if ((${#missing[@]})); then
    step "installing ${missing[*]}"
    apt update -q
    apt install -y -q --no-install-recommends "${missing[@]}"
fi

# ---- The host kit's libraries for aarch64 (inih, pugixml) and the shell's
# libedit, from Debian's arm64 packages.
DEPS=$BUILD/aarch64-deps
bash "$ROOT/tools/cross-deps.sh" "$DEPS" || fail "the arm64 libraries could not be had"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}

# ---- Per target: build, check the library, unit and loader tests under qemu.
# The targets do not depend on each other: both run at the same time, each
# with its output in BUILD/TRIPLE.log, shown when it has ended.
target() {
    local triple=$1 dir extra programs ran
    dir=$BUILD/$triple
    extra=(-DONSTEP_PLUGIN_ONLY=ON)
    programs=()
    if [[ $triple == aarch64-linux-gnu ]]; then
        extra=(-DONSTEP_PLUGIN_ONLY=OFF -DONSTEP_CROSS_DEPS="$DEPS")
        programs=(onstep-mount onstep-sim)
    fi
    step "$triple: configure and build"
    cmake -S "$ROOT" -B "$dir" "${generator[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/linux-$triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release "${extra[@]}" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log" >&2; fail "$triple: configure"; }
    cmake --build "$dir" --parallel "$jobs" \
        --target OnStepMount unit_tests plugin_so_tests "${programs[@]}"
    [[ -f $dir/OnStep.ui ]] || fail "$triple: OnStep.ui was not placed beside the library"

    step "$triple: library check, unit tests and loader test under qemu"
    ctest --test-dir "$dir" -R '^(unit_tests|plugin_so_tests|plugin_so_shipping)$' \
        --output-on-failure --timeout 600 -j 3 2>&1 | tee "$dir.ctest.log"
    ran=$(grep -cE 'Test +#[0-9]+: .* Passed' "$dir.ctest.log" || true)
    ((ran == 3)) || fail "$triple: $ran of the 3 test programs passed"
    step "$triple: libOnStepMount.so is $(stat -c %s "$dir/libOnStepMount.so") bytes"
}
source "$ROOT/tools/side-jobs.sh"
trap side_stop EXIT
mkdir -p "$BUILD"
for triple in "${TARGETS[@]}"; do
    side_job "$triple" "$BUILD/$triple.log" target "$triple"
done
failed=()
for triple in "${TARGETS[@]}"; do
    side_wait "$triple" || failed+=("$triple")
done
((${#failed[@]} == 0)) || fail "${failed[*]}"

# ---- aarch64 end to end: the ARM onstep-mount starts the ARM simulator on a
# pseudo-terminal, on a fixed sky, and makes a goto. Without binfmt_misc the kernel cannot
# start an ARM program itself, so the simulator is started through a script
# that runs it under qemu.
step "aarch64-linux-gnu: onstep-mount --sim goto under qemu"
dir=$BUILD/aarch64-linux-gnu
qemu=$(command -v qemu-aarch64 || command -v qemu-aarch64-static)
# The sysroot's libraries first, as cmake/linux-cross.cmake sets for ctest;
# libedit and its own libraries from the unpacked packages.
emulate=(-L /usr/aarch64-linux-gnu
         -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib:$DEPS/usr/lib/aarch64-linux-gnu:$DEPS/lib/aarch64-linux-gnu)
e2e=$dir/e2e
rm -rf "$e2e"
mkdir -p "$e2e/home"
cat >"$e2e/onstep-sim" <<EOF
#!/bin/sh
exec "$qemu" ${emulate[*]} "$dir/sim/onstep-sim" "\$@"
EOF
chmod +x "$e2e/onstep-sim"
set +e
HOME=$e2e/home XDG_CONFIG_HOME=$e2e/home ONSTEP_SIM_PROGRAM=$e2e/onstep-sim \
    timeout 120 "$qemu" "${emulate[@]}" "$dir/onstep-mount" --sim --sim-args "--lst 4.5" \
    goto 05:30:00 -16:42:58 >"$e2e/goto.out" 2>"$e2e/goto.err"
status=$?
set -e
cat "$e2e/goto.out" "$e2e/goto.err"
((status == 0)) || fail "the goto under qemu exited with $status"
grep -q "complete in .* at RA 05:30:00.0  Dec -16°42'58\"" "$e2e/goto.out" ||
    fail "the goto did not report reaching 05:30:00 -16:42:58"

# ---- plugin install under qemu: the aarch64 program puts its own library
# into a PlugInsARM64 tree, refuses it for PlugIns64, and installs the armhf
# library named with --plugin into a PlugInsARM32 tree.
step "aarch64-linux-gnu: onstep-mount plugin install into fake host trees under qemu"
bash "$ROOT/tools/test-plugin-install.sh" --run "$qemu ${emulate[*]}" "$dir/onstep-mount" \
    PlugInsARM64 PlugIns64! "PlugInsARM32=$BUILD/arm-linux-gnueabihf/libOnStepMount.so" ||
    fail "plugin install under qemu"

step "passed in $((SECONDS - START)) s"
