#!/usr/bin/env bash
# The release packages as a user gets them: tools/package.sh makes them
# (first it must fail, with one line, without a cross compiler, and make
# every package from a build folder that an earlier configure left broken),
# lintian checks the Debian packages; the native one is then unpacked into a scratch
# root and (as root, when not installed already) installed with apt and
# removed again; the programs, manual pages and completion are used from
# there, and plugin install puts the plug-in from there into fake host trees.
# The ARM packages' programs run under qemu: --version, a goto on their own
# simulator, plugin install, and line editing at the shell's prompt on a
# pseudo-terminal (as the native one's).
# The Linux archive's library is loaded by the command-line host, the
# Windows archive's two DLLs run the DLL tests under wine, and the Windows
# installer installs into fake trees of the host and uninstalls again. The
# macOS archive's universal library is read file by file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dist=$root/dist
windows_build=${ONSTEP_WINDOWS_BUILD:-$root/build-windows}
windows32_build=${ONSTEP_WINDOWS32_BUILD:-$root/build-windows32}
start=$SECONDS

bash tools/deps.sh lintian dpkg-dev fakeroot man-db bash-completion zip unzip wine64 \
  clang lld llvm qemu-user python3
# The installer and the 32-bit DLL run on 32-bit wine, from the i386 architecture.
if [[ ! -x /usr/lib/wine/wine ]]; then
  source tools/apt-retry.sh
  grep -qx i386 <<<"$(dpkg --print-foreign-architectures)" || "${SUDO[@]}" dpkg --add-architecture i386
  apt update -q >/dev/null
  apt install -y -q --no-install-recommends wine32:i386 >/dev/null
fi

source tools/side-jobs.sh
step() { printf '\n== package test: %s (at %d s)\n' "$*" "$((SECONDS - start))"; }
fail() { printf 'package test: FAILED: %s\n' "$*" >&2; exit 1; }

# without CROSS...: a PATH with every program of this one but those whose
# names start with a cross compiler's prefix.
without() {
  local farm dir program prefix
  farm=$(mktemp -d "$root/build/path-without.XXXXXX")
  IFS=: read -r -a dirs <<<"$PATH"
  for dir in "${dirs[@]}"; do
    for program in "$dir"/*; do
      [[ -x $program && ! -e $farm/${program##*/} ]] || continue
      for prefix in "$@"; do [[ ${program##*/} == "$prefix"* ]] && continue 2; done
      ln -s "$program" "$farm/${program##*/}"
    done
  done
  echo "$farm"
}
mkdir -p build
farm=$(without arm-linux-gnueabihf-)
trap 'rm -rf "$farm"' EXIT

step "without the armhf cross compiler: a failure naming it, and no dist/"
set +e
PATH=$farm bash tools/package.sh >build/package-without-compiler.log 2>&1
status=$?
set -e
last=$(tail -n 1 build/package-without-compiler.log)
((status != 0)) || fail "tools/package.sh without arm-linux-gnueabihf-g++ exited 0"
grep -q 'g++-arm-linux-gnueabihf' <<<"$last" || fail "the failure does not name the compiler's package: $last"
[[ ! -e $dist ]] || fail "a failed tools/package.sh left $dist"
echo "  exit $status: $last"

# An armhf build folder whose configure failed (the compiler was missing):
# its cache alone would make the next configure fail.
step "build/package-armhf left by a configure without the compiler: packages made all the same"
rm -rf build/package-armhf
if PATH=$farm cmake -S "$root" -B build/package-armhf -G Ninja -DONSTEP_PLUGIN_ONLY=OFF \
     -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-arm-linux-gnueabihf.cmake" >/dev/null 2>&1; then
  fail "the armhf configure passed without its compiler"
fi
[[ -f build/package-armhf/CMakeCache.txt ]] || fail "the failed configure left no cache to test with"
rm -rf "$farm"
trap - EXIT

bash tools/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
arch=$(dpkg --print-architecture)
deb=$dist/onstep-mount_${version}_$arch.deb
for file in "$dist"/onstep-mount_"${version}"_{amd64,arm64,armhf}.deb \
            "$dist"/OnStepMount-"$version"-linux-{x86_64,aarch64,armhf}.tar.gz \
            "$dist/OnStepMount-$version-windows.zip" "$dist/OnStepMount-$version-windows-setup.exe" \
            "$dist/OnStepMount-$version-macos.zip" \
            "$dist/SHA256SUMS"; do
  [[ -f $file ]] || fail "tools/package.sh made no $(basename "$file")"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"

scratch=$(mktemp -d)
trap 'side_stop; rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config   # the programs' settings stay in the scratch folder
unset ONSTEP_SIM_PROGRAM DISPLAY WAYLAND_DISPLAY

step "Windows archive"
unzip -q "$dist/OnStepMount-$version-windows.zip" -d "$scratch"
unzipped=$scratch/OnStepMount-$version-windows
held=$(cd "$unzipped" && find . -type f | LC_ALL=C sort | xargs)
[[ $held == "./INSTALL.txt ./PlugIns/MountPlugIns/OnStep.ui ./PlugIns/MountPlugIns/libOnStepMount.dll ./PlugIns64/MountPlugIns/OnStep.ui ./PlugIns64/MountPlugIns/libOnStepMount.dll ./mountlist OnStepMount.txt" ]] ||
  fail "zip holds: $held"
cmp "$unzipped/mountlist OnStepMount.txt" "packaging/mountlist OnStepMount.txt" || fail "the zip's list file"
grep -q 'mountlist64 OnStepMount.txt' "$unzipped/INSTALL.txt" || fail "INSTALL.txt names no mountlist64 file"
grep -q 'PlugIns64\\MountPlugIns' "$unzipped/INSTALL.txt" && grep -q 'PlugIns\\MountPlugIns' "$unzipped/INSTALL.txt" ||
  fail "INSTALL.txt names not both plug-in folders"
objdump_format() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p'; }
[[ $(objdump_format "$unzipped/PlugIns64/MountPlugIns/libOnStepMount.dll") == pei-x86-64 ]] || fail "PlugIns64 holds no x86-64 DLL"
[[ $(objdump_format "$unzipped/PlugIns/MountPlugIns/libOnStepMount.dll") == pei-i386 ]] || fail "PlugIns holds no x86 DLL"
# The Windows stages build in the same folders: the DLL tests build there
# through each folder's lock, and run in a wine prefix of this stage's own.
locked() { local dir=$1; shift; mkdir -p "$dir"; flock -o "$dir/.lock" "$@"; }
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || fail "no wine64"
export WINEPREFIX=$root/build/package-wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# dll_tests BUILD FOLDER: that build's DLL tests on the zip's DLL in FOLDER.
dll_tests() {
  local build=$1 folder=$2 out
  locked "$build" cmake --build "$build" -j "${ONSTEP_JOBS:-$(nproc)}" --target plugin_dll_tests >/dev/null
  cp "$build/plugin_dll_tests.exe" "$folder/"
  # The server of the run before must have ended: a program started while an
  # idle server is exiting loses its connection to it.
  timeout 60 /usr/lib/wine/wineserver -w 2>/dev/null || true
  out=$(cd "$folder" && timeout 300 "$wine" plugin_dll_tests.exe --gtest_color=no 2>&1) ||
    fail "DLL tests on $folder: $out"
  rm "$folder/plugin_dll_tests.exe"
  grep -qE '^\[  PASSED  \] [1-9][0-9]* test' <<<"$out" || fail "DLL tests ran nothing: $out"
  grep -E '^\[  PASSED  \]' <<<"$out" | sed "s|^|  ${folder#"$unzipped"/}: |"
}
windows_checks() {
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || fail "no wine prefix"
  fi
  dll_tests "$windows_build" "$unzipped/PlugIns64/MountPlugIns"
  dll_tests "$windows32_build" "$unzipped/PlugIns/MountPlugIns"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  echo "installer under wine, into fake trees of the host:"
  bash tests/windows/installer_test.sh "$dist/OnStepMount-$version-windows-setup.exe" \
    "$unzipped/PlugIns64/MountPlugIns/libOnStepMount.dll" "$unzipped/PlugIns/MountPlugIns/libOnStepMount.dll" \
    "$unzipped/PlugIns64/MountPlugIns/OnStep.ui" "$unzipped/mountlist OnStepMount.txt" \
    "$root/build/installer-test"
}
# Wine runs in prefixes of its own (the DLL tests in build/package-wine, the
# installer test in build/installer-test): the Windows checks run beside the
# Linux ones, and their output is shown when they have ended.
side_job windows "$root/build/package-logs/windows-checks.log" windows_checks

step "lintian"
for package in "$dist"/*.deb; do
  # Errors fail; warnings and notes are shown.
  set +e
  report=$(lintian --fail-on error --display-info "$package" 2>&1)
  status=$?
  set -e
  grep -v 'running with root privileges' <<<"$report" | sed 's/^/  /' || true
  ((status == 0)) || fail "lintian reports errors in $(basename "$package")"
  echo "  $(basename "$package"): no errors"
done

# The commands onstep-mount's --help lists.
help_commands() {
  "$1/bin/onstep-mount" --help | awk '/^Subcommands:/ {on = 1; next} on && /^[^ ]/ {on = 0} on && /^  [a-z]/ {print $1}'
}

# check_programs PREFIX: the programs installed under PREFIX (/usr, or a
# scratch root's usr) work from there with what the package put beside them.
check_programs() {
  local prefix=$1 out
  out=$("$prefix/bin/onstep-mount" --version) || fail "onstep-mount --version: $out"
  grep -qx "onstep-mount $version" <<<"$out" || fail "onstep-mount --version printed: $out"
  grep -qE "^plug-in $prefix/lib/onstep-mount/libOnStepMount.so, driver version [0-9.]+$" <<<"$out" ||
    fail "onstep-mount --version names no installed plug-in: $out"
  out=$("$prefix/bin/onstep-sim" --version)
  grep -qx "onstep-sim $version" <<<"$out" || fail "onstep-sim --version printed: $out"
  grep -q 'firmware 10' <<<"$out" || fail "onstep-sim --version names no firmware: $out"

  out=$(timeout 120 "$prefix/bin/onstep-mount" --sim --sim-args "--lst 4.5" goto 05:30:00 -16:42:58 2>&1) ||
    fail "installed goto: $out"
  grep -q 'goto: complete' <<<"$out" || fail "installed goto did not complete: $out"
  grep -q "simulator $prefix/bin/onstep-sim" <<<"$out" || fail "not the installed simulator: $out"
  # The headless dialog reads the form file beside the plug-in.
  out=$(timeout 60 "$prefix/bin/onstep-mount" --sim dialog 2>&1) || fail "installed dialog: $out"
  echo "  --version, goto, dialog: fine"

  local page warnings
  for page in onstep-mount onstep-sim; do
    warnings=$(MANPATH=$prefix/share/man MANWIDTH=80 man --warnings "$page" 2>&1 >"$scratch/$page.txt") ||
      fail "man $page: $warnings"
    [[ -z $warnings ]] || fail "man $page warns: $warnings"
    grep -q '^EXAMPLES' "$scratch/$page.txt" || fail "man $page has no EXAMPLES"
    grep -qF -- "--version" "$scratch/$page.txt" || fail "man $page lists no --version"
  done
  local command
  for command in $(help_commands "$prefix"); do
    grep -q "^ *onstep-mount $command" "$scratch/onstep-mount.txt" || fail "man onstep-mount has no command $command"
  done
  echo "  manual pages render without warnings and list every command of --help"

  # Completion as bash-completion loads it, through the installed program.
  out=$(PATH=$prefix/bin:$PATH bash --norc --noprofile -c '
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _onstep_mount; echo "${COMPREPLY[*]}"; }
    complete_words onstep-mount tr
    complete_words onstep-mount track ""
    complete_words onstep-mount --json move --rate 3 ""
    complete_words onstep-mount settings ""
    complete_words onstep-mount settings set ""
    complete_words onstep-mount --port /dev/nul
    complete_words onstep-mount --port = /dev/nul
    complete_words onstep-mount ""
    complete_words onstep-mount controller set flip-home ""' _ "$prefix/share/bash-completion/completions/onstep-mount")
  local expected commands
  commands=$(help_commands "$prefix" | xargs)
  # "tr" offers track, and whatever other command starts so (trace).
  expected=$(printf '%s\n' "$(tr ' ' '\n' <<<"$commands" | grep '^tr' | xargs)" \
                    "on off lunar solar" "n s e w" "show set unset")
  grep -qw track <<<"$(head -n 1 <<<"$out")" && [[ $(head -n 4 <<<"$out") == "$expected" ]] ||
    fail "completion gave: $out"
  grep -qw PortName <<<"$(sed -n 5p <<<"$out")" && grep -qw Site.Latitude <<<"$(sed -n 5p <<<"$out")" ||
    fail "completion of settings keys gave: $(sed -n 5p <<<"$out")"
  [[ $(sed -n 6,7p <<<"$out" | xargs) == "/dev/null /dev/null" ]] ||
    fail "completion of --port gave: $(sed -n 6,7p <<<"$out")"
  [[ $(sed -n 8p <<<"$out") == "$commands" ]] || fail "completion lists '$(sed -n 8p <<<"$out")', --help '$commands'"
  [[ $(sed -n 9p <<<"$out") == "direct visit pause" ]] ||
    fail "completion of a controller setting's value gave: $(sed -n 9p <<<"$out")"
  echo "  completion: commands, their words, settings keys, device paths, controller values"
}

step "$(basename "$deb") unpacked into a scratch root"
dpkg-deb -x "$deb" "$scratch/root"
check_programs "$scratch/root/usr"
[[ -f "$scratch/root/usr/lib/onstep-mount/mountlist OnStepMount.txt" ]] ||
  fail "the package has no list file beside the plug-in"
step "plugin install from the unpacked package into fake host trees"
bash tools/test-plugin-install.sh "$scratch/root/usr/bin/onstep-mount" PlugIns64 PlugIns PlugInsARM64! |
  sed 's/^/  /' || fail "plugin install from the package"

step "line editing at the shell's prompt, on a pseudo-terminal"
mkdir -p "$scratch/pty-$arch"
python3 tests/packaging/shell_history_on_terminal.py "$scratch/pty-$arch" "$scratch/root/usr/bin/onstep-mount" |
  sed "s/^/  $arch: /" || fail "line editing in the $arch package"

# linux_archive DEB_ARCH MACHINE PLUGIN_FOLDER [WRAPPER...]: the archive's five
# files and INSTALL.txt, its library as it ships (through OBJDUMP and NM),
# and its onstep-mount finding the plug-in beside itself.
linux_archive() {
  local arch=$1 machine=$2 folder=$3 unpacked out held
  shift 3
  unpacked=$scratch/OnStepMount-$version-linux-$machine
  tar -xzf "$dist/OnStepMount-$version-linux-$machine.tar.gz" -C "$scratch"
  held=$(ls "$unpacked" | xargs)
  [[ $held == "INSTALL.txt OnStep.ui libOnStepMount.so mountlist OnStepMount.txt onstep-mount onstep-sim" ]] ||
    fail "the $machine archive holds: $held"
  grep -qF "Resources/Common/$folder/MountPlugIns/" "$unpacked/INSTALL.txt" &&
    grep -qF "./onstep-mount plugin install" "$unpacked/INSTALL.txt" &&
    grep -qF "onstep-mount_${version}_$arch.deb" "$unpacked/INSTALL.txt" ||
    fail "the $machine archive's INSTALL.txt names no $folder, plugin install or package"
  bash tools/check-plugin-library.sh "$unpacked/libOnStepMount.so" | sed "s/^/  $machine: /" ||
    fail "the $machine archive's library does not ship as it must"
  out=$("$@" "$unpacked/onstep-mount" --version 2>&1) || fail "the $machine archive's onstep-mount --version: $out"
  grep -qE "^plug-in $unpacked/libOnStepMount.so, driver version [0-9.]+$" <<<"$out" ||
    fail "the $machine archive's onstep-mount does not find the plug-in beside it: $out"
  echo "  $machine archive: its files, INSTALL.txt, library, and onstep-mount with the plug-in beside it"
}

# arm_package DEB_ARCH: the ARM package's programs under qemu: --version, its
# Depends against what they link, a goto on its own simulator, plugin install
# into fake host trees, line editing on a pseudo-terminal; then its archive.
arm_package() {
  local arch=$1 triple qemu deps folder refused machine
  case $arch in
    arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64 deps=aarch64-deps folder=PlugInsARM64 refused=PlugIns64
           machine=aarch64 ;;
    armhf) triple=arm-linux-gnueabihf qemu=qemu-arm deps=armhf-deps folder=PlugInsARM32 refused=PlugInsARM64
           machine=armhf ;;
  esac
  qemu=$(command -v "$qemu" || command -v "$qemu-static") || fail "no $qemu"
  deps=${ONSTEP_ARM_BUILD:-$root/build/arm}/$deps
  # The toolchain's runtime first; libedit and its own libraries from the
  # unpacked Debian packages, as the board's libedit2 would give them. A
  # preload of this machine's (a sanitizer's, faketime's) is no ARM library.
  local run=("$qemu" -L "/usr/$triple" -U LD_PRELOAD
             -E "LD_LIBRARY_PATH=/usr/$triple/lib:$deps/usr/lib/$triple:$deps/lib/$triple")
  local dir=$scratch/$arch prefix=$scratch/$arch/usr out
  dpkg-deb -x "$dist/onstep-mount_${version}_$arch.deb" "$dir"

  # Depends names exactly the packages of the libraries the binaries link.
  local needed wanted depends soname
  needed=$("$triple-readelf" -d "$prefix"/bin/* "$prefix/lib/onstep-mount/libOnStepMount.so" |
           sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
  wanted=$(for soname in $needed; do
    case $soname in
      libc.so.6 | libm.so.6 | ld-linux-*) echo libc6 ;;
      libstdc++.so.6) echo libstdc++6 ;;
      libgcc_s.so.1) echo libgcc-s1 ;;
      libedit.so.2) echo libedit2 ;;
      *) echo "UNKNOWN:$soname" ;;
    esac
  done | sort -u | xargs)
  depends=$(dpkg-deb -f "$dist/onstep-mount_${version}_$arch.deb" Depends | tr ',' '\n' |
            sed -E 's/^ *//; s/ .*//' | sort -u | xargs)
  grep -qw libedit.so.2 <<<"$needed" || fail "the $arch programs do not link libedit: $needed"
  [[ $depends == "$wanted" ]] || fail "the $arch package depends on '$depends', its binaries link '$wanted'"
  echo "  $arch: Depends $depends, as the binaries link"

  out=$("${run[@]}" "$prefix/bin/onstep-mount" --version 2>&1) || fail "$arch onstep-mount --version: $out"
  grep -qx "onstep-mount $version" <<<"$(head -n 1 <<<"$out")" &&
    grep -qE "^plug-in $prefix/lib/onstep-mount/libOnStepMount.so, driver version [0-9.]+$" <<<"$out" ||
    fail "$arch onstep-mount --version names no installed plug-in: $out"
  out=$("${run[@]}" "$prefix/bin/onstep-sim" --version 2>&1)
  grep -qx "onstep-sim $version" <<<"$(head -n 1 <<<"$out")" || fail "$arch onstep-sim --version: $out"
  echo "  $arch: --version of both finds the installed plug-in"

  # The package's simulator, started by its onstep-mount through a script
  # that runs it under qemu; the goto's sky is fixed, since a shifted clock
  # does not reach programs under qemu.
  mkdir -p "$dir/home"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${run[*]}" "$prefix/bin/onstep-sim" >"$dir/onstep-sim"
  chmod +x "$dir/onstep-sim"
  out=$(HOME=$dir/home XDG_CONFIG_HOME=$dir/home ONSTEP_SIM_PROGRAM=$dir/onstep-sim \
        timeout 180 "${run[@]}" "$prefix/bin/onstep-mount" --sim --sim-args "--lst 4.5" \
          goto 05:30:00 -16:42:58 2>&1) ||
    fail "$arch goto under qemu: $out"
  grep -q "complete in .* at RA 05:30:00.0  Dec -16°42'58\"" <<<"$out" ||
    fail "the $arch goto did not report reaching 05:30:00 -16:42:58: $out"
  echo "  $arch: $(grep 'complete in' <<<"$out")"

  bash tools/test-plugin-install.sh --run "${run[*]}" "$prefix/bin/onstep-mount" "$folder" "$refused!" |
    sed "s/^/  $arch: /" || fail "plugin install from the $arch package"

  mkdir -p "$dir/pty"
  python3 tests/packaging/shell_history_on_terminal.py "$dir/pty" "${run[@]}" "$prefix/bin/onstep-mount" |
    sed "s/^/  $arch: /" || fail "line editing in the $arch package"

  OBJDUMP=$triple-objdump NM=$triple-nm linux_archive "$arch" "$machine" "$folder" "${run[@]}"
}
# The two ARM packages under qemu, beside the rest; shown when they have ended.
for arm in arm64 armhf; do
  side_job "$arm" "$root/build/package-logs/$arm-checks.log" arm_package "$arm"
done

step "Linux archive loaded by the command-line host"
tar -xzf "$dist/OnStepMount-$version-linux-$(uname -m).tar.gz" -C "$scratch"
unpacked=$scratch/OnStepMount-$version-linux-$(uname -m)
out=$(timeout 60 "$scratch/root/usr/bin/onstep-mount" --plugin "$unpacked/libOnStepMount.so" --sim info 2>&1) ||
  fail "info with the archive's plug-in: $out"
grep -q "^plug-in .*$unpacked/libOnStepMount.so" <<<"$out" || fail "not the archive's plug-in: $out"
out=$(timeout 60 "$scratch/root/usr/bin/onstep-mount" --plugin "$unpacked/libOnStepMount.so" --sim dialog 2>&1) ||
  fail "dialog with the archive's form: $out"
echo "  info and dialog through the archive's plug-in and form: fine"
linux_archive "$arch" "$(uname -m)" PlugIns64
step "the ARM packages under qemu"
for arm in arm64 armhf; do
  side_wait "$arm" || fail "the $arm package under qemu"
done

step "macOS archive"
unzip -q "$dist/OnStepMount-$version-macos.zip" -d "$scratch"
mac=$scratch/OnStepMount-$version-macos
macos_build=${ONSTEP_MACOS_BUILD:-$root/build/macos}
[[ $(cd "$mac" && ls | xargs) == "INSTALL.txt OnStep.ui install.command libOnStepMount.dylib mountlist OnStepMount.txt" ]] ||
  fail "the macOS zip holds: $(ls "$mac")"
[[ -x $mac/install.command ]] || fail "the macOS zip's install.command is not executable"
cmp "$mac/install.command" packaging/macos/install.command && cmp "$mac/mountlist OnStepMount.txt" \
  "packaging/mountlist OnStepMount.txt" || fail "the macOS zip's install.command or list file"
python3 tests/macos/macho_check.py "$mac/libOnStepMount.dylib" --arch arm64 --arch x86_64 --min 11.0 \
  --install-name @rpath/libOnStepMount.dylib --load /usr/lib/libSystem.B.dylib \
  --export _sbPlugInName2 --export _sbPlugInFactory2 --signed arm64 \
  --tbd "$(dirname "$(bash tools/macos-toolchain.sh "$macos_build/toolchain")")/lib/libc/darwin/libSystem.tbd" |
  sed 's/^/  /' || fail "the macOS zip's library does not ship as it must"

# ---- Installed for real with apt and removed again: only as root, and only
# where the package is not installed already (a user's copy stays as it was).
if [[ $(id -u) -eq 0 && $(dpkg-query -W -f='${Status}' onstep-mount 2>/dev/null || true) != *'ok installed' ]]; then
  step "apt install ./$(basename "$deb"), then removed"
  installed() { dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}\n' | grep ' installed$' | sort; }
  installed >"$scratch/before"
  # What the install brought: listed right after it, so that a package that
  # another apt-get on the machine installs meanwhile is neither purged nor
  # taken for a change.
  list_added() { comm -13 <(cut -d' ' -f1 "$scratch/before") <(installed | cut -d' ' -f1) >"$scratch/added"; }
  remove_again() {
    local added
    [[ -f $scratch/added ]] || list_added
    added=$(xargs <"$scratch/added")
    [[ -n $added ]] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 $added >/dev/null
    return 0
  }
  trap 'side_stop; remove_again; rm -rf "$scratch"' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; fail "apt-get install $(basename "$deb")"; }
  list_added
  check_programs /usr
  out=$(bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader onstep-mount; complete -p onstep-mount')
  grep -q '_onstep_mount' <<<"$out" || fail "bash-completion does not load the completion: $out"
  echo "  bash-completion loads it on demand"
  remove_again
  trap 'side_stop; rm -rf "$scratch"' EXIT
  installed >"$scratch/after"
  # Every package of before is there as it was, and none that the install brought is left.
  changed=$(comm -23 "$scratch/before" "$scratch/after")
  left=$(comm -12 "$scratch/added" <(cut -d' ' -f1 "$scratch/after"))
  [[ -z $changed && -z $left ]] || fail "the system's packages differ after removal: $changed $left"
  [[ ! -e /usr/bin/onstep-mount && ! -e /usr/lib/onstep-mount ]] || fail "files left after removal"
  echo "  removed: the installed packages are as before"
else
  echo "package test: not root, or onstep-mount installed already: no apt install"
fi

step "Windows DLLs and installer under wine"
side_wait windows || fail "the Windows checks"
rm -rf "$scratch"

step "passed in $((SECONDS - start)) s"
