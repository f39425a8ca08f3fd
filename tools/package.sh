#!/usr/bin/env bash
# Release packages, written into dist/:
#   onstep-mount_VERSION_amd64.deb          programs, plug-in, manual pages, completion
#   onstep-mount_VERSION_arm64.deb          the same for 64-bit ARM
#   onstep-mount_VERSION_armhf.deb          the same for 32-bit ARM (ARMv7, hard-float)
#   OnStepMount-VERSION-linux-MACHINE.tar.gz  (x86_64, aarch64, armhf) libOnStepMount.so,
#                                           OnStep.ui, the list file, onstep-mount,
#                                           onstep-sim and INSTALL.txt
#   OnStepMount-VERSION-windows.zip         the 64-bit and the 32-bit libOnStepMount.dll, each
#                                           with OnStep.ui, the hardware list file, INSTALL.txt
#   OnStepMount-VERSION-windows-setup.exe   the same files in an installer (NSIS)
#   OnStepMount-VERSION-macos.zip           the universal libOnStepMount.dylib (arm64 and
#                                           x86_64), OnStep.ui, the list file, INSTALL.txt
#                                           and install.command
#   SHA256SUMS
# VERSION is the CMake project version. Every file above is made, or the
# script fails with a line naming what is missing. Builds go to
# build/package* (their output to build/package-logs), the Windows ones to
# build-windows and build-windows32 (shared with .ci/windows.sh); the ARM
# libraries that the ARM programs link are unpacked by tools/cross-deps.sh
# into build/arm/aarch64-deps and build/arm/armhf-deps (as for tools/test-arm.sh).
# As root, the Debian packages it needs are installed first (tools/deps.sh);
# otherwise the apt-get line that installs them is printed.
# Environment: ONSTEP_JOBS (build jobs), ONSTEP_WINDOWS_BUILD and
# ONSTEP_WINDOWS32_BUILD (as .ci/windows.sh), ONSTEP_ARM_BUILD (instead of build/arm).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dist=$root/dist
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}  # ONSTEP_JOBS: fewer on a shared machine
windows_build=${ONSTEP_WINDOWS_BUILD:-$root/build-windows}
windows32_build=${ONSTEP_WINDOWS32_BUILD:-$root/build-windows32}
arm_build=${ONSTEP_ARM_BUILD:-$root/build/arm}

step() { printf '\n== package: %s (at %d s)\n' "$*" "$SECONDS"; }
fail() { printf 'package: FAILED: %s\n' "$*" >&2; exit 1; }

# The Linux builds: Debian architecture, machine name of the archive, cross
# compiler (none: this machine's), plug-in folder of the planetarium program.
linux_arches=(amd64 arm64 armhf)
declare -A machine=([amd64]=x86_64 [arm64]=aarch64 [armhf]=armhf)
declare -A triple=([arm64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf)
declare -A plugin_folder=([amd64]=PlugIns64 [arm64]=PlugInsARM64 [armhf]=PlugInsARM32)
declare -A cross_deps=([arm64]=$arm_build/aarch64-deps [armhf]=$arm_build/armhf-deps)

# No file of an earlier run is left to pass for this run's, should this one fail.
rm -rf "$dist"

bash tools/deps.sh help2man dpkg-dev fakeroot zip nsis \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest \
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf lld llvm ||
  fail "Debian packages are missing (the apt-get line above installs them)"
for arch in arm64 armhf; do
  command -v "${triple[$arch]}-g++" >/dev/null ||
    fail "no ${triple[$arch]}-g++ on PATH for the $arch packages (Debian: g++-${triple[$arch]})"
done

# Timestamps inside every package: the last commit's, so that the same
# sources give the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# in_arch DEB_ARCH COMMAND...: COMMAND with dpkg's variables for that architecture.
in_arch() {
  local arch=$1; shift
  CC=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)-gcc \
    dpkg-architecture -a "$arch" -c "$@"
}

# linux_build DIR DEB_ARCH [TOOLCHAIN [CMAKE_ARG...]]: configure with Debian's hardening
# flags for that architecture, build the shipped targets and install them
# under DIR/stage with /usr as prefix. Whatever does not configure or build
# is a failure: no package is made with less in it.
linux_build() {
  local dir=$1 arch=$2 toolchain=${3:-} flags=() targets=(OnStepMount onstep-mount onstep-sim)
  shift $(($# < 3 ? $# : 3))
  flags+=("$@")
  local buildflags=(in_arch "$arch" env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  local cxxflags ldflags
  cxxflags="$("${buildflags[@]}" CPPFLAGS) $("${buildflags[@]}" CXXFLAGS)"
  # Without -g: the installed files are stripped, and debug information
  # changes no instruction, so building it is time lost.
  cxxflags=$(sed -E 's/(^| )-g( |$)/ /g' <<<"$cxxflags")
  ldflags=$("${buildflags[@]}" LDFLAGS)
  [[ -n $toolchain ]] && flags+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  flags+=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
          -DONSTEP_BUILD_TREE_LOOKUP=OFF -DONSTEP_MANPAGES=ON -DCMAKE_CXX_FLAGS="$cxxflags"
          -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags")
  flags+=(-DONSTEP_PLUGIN_ONLY=OFF)
  # The manual pages come from the programs' --help: a cross build takes the native one's.
  [[ -z $toolchain ]] && targets+=(manpages)
  # A folder is used again only when its last configure succeeded with the
  # same settings: the cache of a failed or different configure (a compiler
  # then missing, another option) would steer this one. Else it starts clean.
  local signature mark=$dir/package-configure.done
  signature=$(printf '%s\n' "${flags[@]}" "${CMAKE_CXX_COMPILER_LAUNCHER:-}" "$(cmake --version | head -n 1)")
  if [[ ! -f $mark || $(<"$mark") != "$signature" ]]; then
    [[ -e $dir ]] && echo "package: $dir was configured otherwise, or failed: starting clean"
    rm -rf "$dir"
  fi
  rm -f "$mark"
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" "${flags[@]}" >"$dir.configure.log" 2>&1; then
    grep -A4 '^CMake Error' "$dir.configure.log" | head -n 20 >&2 || true
    fail "the $arch build does not configure (log: $dir.configure.log)"
  fi
  printf '%s\n' "$signature" >"$mark"
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || fail "the $arch build"
  rm -rf "$dir/stage"
  DESTDIR=$dir/stage cmake --install "$dir" --strip >/dev/null
  # Without the compiler's notes, as Debian's own packages are stripped.
  local strip binary
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$dir/CMakeCache.txt")
  for binary in "$dir"/stage/usr/bin/* "$dir"/stage/usr/lib/onstep-mount/*.so; do
    [[ -f $binary ]] && "${strip:-strip}" --remove-section=.comment --remove-section=.note "$binary"
  done
  local file
  for file in bin/onstep-mount bin/onstep-sim lib/onstep-mount/libOnStepMount.so \
              lib/onstep-mount/OnStep.ui "lib/onstep-mount/mountlist OnStepMount.txt"; do
    [[ -f $dir/stage/usr/$file ]] || fail "the $arch build installed no /usr/$file"
  done
}

version=
project_version() {  # the project version a configured build carries
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# stamp DIR: every file's time set to the release time.
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# make_tarball STAGE DEB_ARCH: the plug-in, its form and the hardware list file for
# the host's folders, with the two programs (which find the plug-in and the
# simulator beside themselves) and INSTALL.txt.
make_tarball() {
  local stage=$1 arch=$2 name
  name=OnStepMount-$version-linux-${machine[$arch]}
  mkdir -p "$work/$name"
  install -m 0644 "$stage/usr/lib/onstep-mount/libOnStepMount.so" \
    "$stage/usr/lib/onstep-mount/OnStep.ui" "$stage/usr/lib/onstep-mount/mountlist OnStepMount.txt" \
    "$work/$name/"
  install -m 0755 "$stage/usr/bin/onstep-mount" "$stage/usr/bin/onstep-sim" "$work/$name/"
  sed -e "s/@VERSION@/$version/g" -e "s/@MACHINE@/${machine[$arch]}/g" -e "s/@ARCH@/$arch/g" \
    -e "s/@PLUGINS@/${plugin_folder[$arch]}/g" packaging/linux/INSTALL.txt >"$work/$name/INSTALL.txt"
  stamp "$work/$name"
  tar --sort=name --owner=0 --group=0 --numeric-owner -C "$work" -cf - "$name" |
    gzip -9n >"$dist/$name.tar.gz"
}

# make_deb STAGE DEB_ARCH MANUALS: the Debian package; MANUALS is the stage
# whose manual pages go in (a cross build cannot make its own).
make_deb() {
  local stage=$1 arch=$2 manuals=$3
  local tree=$work/deb-$arch/debian/onstep-mount
  rm -rf "$work/deb-$arch"
  mkdir -p "$tree/DEBIAN"
  cp -a "$stage/usr" "$tree/"
  # Manual pages and the changelog compressed as Debian ships them.
  local page doc=$tree/usr/share/doc/onstep-mount
  mkdir -p "$tree/usr/share/man/man1" "$doc"
  for page in "$manuals"/usr/share/man/man1/*.1; do
    gzip -9n <"$page" >"$tree/usr/share/man/man1/$(basename "$page").gz"
  done
  rm -f "$tree"/usr/share/man/man1/*.1
  gzip -9n <README.md >"$doc/README.md.gz"
  install -m 0644 packaging/debian/copyright "$doc/copyright"
  printf '%s\n' "onstep-mount ($version) unstable; urgency=medium" "" \
    "  * Release $version." "" \
    " -- $(sed -n 's/^Maintainer: //p' packaging/debian/control.in)  $(date -R -u -d "@$SOURCE_DATE_EPOCH")" |
    gzip -9n >"$doc/changelog.gz"
  # Plain files 0644, programs 0755; the plug-in is loaded, not run.
  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree/usr" -type f -exec chmod 0644 {} +
  chmod 0755 "$tree"/usr/bin/*

  # Depends from the libraries the binaries need.
  local depends
  printf 'Source: onstep-mount\n\nPackage: onstep-mount\nArchitecture: any\n' \
    >"$work/deb-$arch/debian/control"
  # A cross build finds the target's runtime in its toolchain's folder, and
  # libedit among the unpacked libraries, whose package's shlibs line names
  # it; those stand for the target system's own packages.
  local search=()
  if [[ $arch != "$(dpkg --print-architecture)" ]]; then
    search=(-l"/usr/${triple[$arch]}/lib" -l"${cross_deps[$arch]}/usr/lib/${triple[$arch]}"
            -l"${cross_deps[$arch]}/lib/${triple[$arch]}")
    cp "${cross_deps[$arch]}/DEBIAN/libedit2/shlibs" "$work/deb-$arch/debian/shlibs.local"
  fi
  depends=$(cd "$work/deb-$arch" &&
            in_arch "$arch" dpkg-shlibdeps "${search[@]}" -O debian/onstep-mount/usr/bin/* \
              debian/onstep-mount/usr/lib/onstep-mount/libOnStepMount.so |
            sed -n 's/^shlibs:Depends=//p' | sed -E "s/:$arch//g; s/-$arch-cross//g")
  [[ -n $depends ]] || fail "no Depends found for $arch"

  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@SIZE@/$(du -sk --apparent-size "$tree/usr" | cut -f1)/" \
    packaging/debian/control.in >"$tree/DEBIAN/control"
  (cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  stamp "$tree"
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$dist/onstep-mount_${version}_$arch.deb" >/dev/null
}

# build_windows_dll DIR WIDTH: the DLL alone, for x86-64 (64) or i686 (32).
# The Windows stages (.ci/windows.sh) build in the same folders: one at a
# time, through the folder's lock.
build_windows_dll() {
  local dir=$1 arch=x86_64
  [[ $2 == 32 ]] && arch=i686
  mkdir -p "$dir"
  flock -o "$dir/.lock" cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DONSTEP_PLUGIN_ONLY=ON >/dev/null
  flock -o "$dir/.lock" cmake --build "$dir" -j "$jobs" --target OnStepMount
}

# The ARM libraries first (apt, one at a time), then the five builds, which do
# not depend on each other: they run at the same time, each with its output
# in build/package-logs, shown when it has ended.
mkdir -p "$dist"
for arch in arm64 armhf; do
  bash tools/cross-deps.sh "${cross_deps[$arch]}" "$arch" ||
    fail "the $arch libraries (tools/cross-deps.sh ${cross_deps[$arch]} $arch)"
done
source "$root/tools/side-jobs.sh"
trap 'side_stop; rm -rf "$work"' EXIT
logs=$root/build/package-logs
rm -rf "$logs"
step "amd64, arm64, armhf, Windows 64-bit and 32-bit builds, at the same time"
linux_dir() { if [[ $1 == amd64 ]]; then echo "$root/build/package"; else echo "$root/build/package-$1"; fi; }
side_job amd64 "$logs/amd64.log" linux_build "$(linux_dir amd64)" amd64
for arch in arm64 armhf; do
  side_job "$arch" "$logs/$arch.log" linux_build "$(linux_dir "$arch")" "$arch" \
    "$root/cmake/linux-${triple[$arch]}.cmake" -DONSTEP_CROSS_DEPS="${cross_deps[$arch]}"
done
side_job windows64 "$logs/windows64.log" build_windows_dll "$windows_build" 64
side_job windows32 "$logs/windows32.log" build_windows_dll "$windows32_build" 32
side_job macos "$logs/macos.log" bash tools/macos-build.sh
failed=()
for build in amd64 arm64 armhf windows64 windows32 macos; do
  step "$build build"
  side_wait "$build" || failed+=("$build")
done
((${#failed[@]} == 0)) || fail "the ${failed[*]} build (logs in $logs)"

step "Linux packages"
version=$(project_version "$root/build/package")
amd64_stage=$root/build/package/stage
for arch in "${linux_arches[@]}"; do
  make_deb "$(linux_dir "$arch")/stage" "$arch" "$amd64_stage"
  make_tarball "$(linux_dir "$arch")/stage" "$arch"
done

step "Windows zip"
list_file="$root/packaging/mountlist OnStepMount.txt"

# The zip, for installing by hand: each DLL with its form in the folder of
# the host's tree it goes to.
name=OnStepMount-$version-windows
mkdir -p "$work/$name/PlugIns64/MountPlugIns" "$work/$name/PlugIns/MountPlugIns"
install -m 0644 "$windows_build/libOnStepMount.dll" "$windows_build/OnStep.ui" \
  "$work/$name/PlugIns64/MountPlugIns/"
install -m 0644 "$windows32_build/libOnStepMount.dll" "$windows32_build/OnStep.ui" \
  "$work/$name/PlugIns/MountPlugIns/"
install -m 0644 "$list_file" "$work/$name/"
sed -e "s/OnStepMount-VERSION-/OnStepMount-$version-/" -e 's/$/\r/' packaging/windows/INSTALL.txt \
  >"$work/$name/INSTALL.txt"
stamp "$work/$name"
(cd "$work" && TZ=UTC zip -q -X -9 -r "$dist/$name.zip" "$name")

step "Windows installer"
makensis -V2 -NOCD -DVERSION="$version" \
  -DDLL64="$windows_build/libOnStepMount.dll" -DDLL32="$windows32_build/libOnStepMount.dll" \
  -DFORM="$windows_build/OnStep.ui" -DLISTFILE="$list_file" \
  -DOUTFILE="$dist/OnStepMount-$version-windows-setup.exe" packaging/windows/setup.nsi

# make_macos_zip: the universal dylib (tools/macos-build.sh, in build/macos)
# with its form, the list file, INSTALL.txt and install.command, which the
# user opens from Finder.
make_macos_zip() {
  local name=OnStepMount-$version-macos macos_build=${ONSTEP_MACOS_BUILD:-$root/build/macos}
  mkdir -p "$work/$name"
  install -m 0644 "$macos_build/libOnStepMount.dylib" "$macos_build/OnStep.ui" "$list_file" \
    packaging/macos/INSTALL.txt "$work/$name/"
  install -m 0755 packaging/macos/install.command "$work/$name/"
  stamp "$work/$name"
  (cd "$work" && TZ=UTC zip -q -X -9 -r "$dist/$name.zip" "$name")
}
step "macOS zip"
make_macos_zip

(cd "$dist" && sha256sum -- *.deb *.tar.gz *.zip *.exe >SHA256SUMS)
step "files in dist/"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{print "  " $5 "\t" $NF}')
