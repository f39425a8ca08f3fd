#!/usr/bin/env bash
# Release packages, written into dist/:
#   onstep-mount_VERSION_amd64.deb          programs, plug-in, manual pages, completion
#   onstep-mount_VERSION_arm64.deb          the same for 64-bit ARM (when its toolchain file exists)
#   OnStepMount-VERSION-linux-ARCH.tar.gz   libOnStepMount.so, OnStep.ui and the list file
#   OnStepMount-VERSION-windows.zip         the 64-bit and the 32-bit libOnStepMount.dll, each
#                                           with OnStep.ui, the hardware list file, INSTALL.txt
#   OnStepMount-VERSION-windows-setup.exe   the same files in an installer (NSIS)
#   OnStepMount-VERSION-macos.zip           the universal libOnStepMount.dylib (arm64 and
#                                           x86_64), OnStep.ui, the list file, INSTALL.txt
#                                           and install.command
#   SHA256SUMS
# VERSION is the CMake project version. Builds go to build/package* (their
# output to build/package-logs),
# the Windows ones to build-windows and build-windows32 (shared with .ci/windows.sh).
# Environment: ONSTEP_JOBS (build jobs), ONSTEP_WINDOWS_BUILD and
# ONSTEP_WINDOWS32_BUILD (as .ci/windows.sh),
# ONSTEP_ARM64_TOOLCHAIN (default cmake/linux-aarch64-linux-gnu.cmake),
# ONSTEP_CROSS_DEPS (the arm64 libraries, used as found; by default
# tools/cross-deps.sh unpacks them into build/arm/aarch64-deps, as for tools/test-arm.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dist=$root/dist
jobs=${ONSTEP_JOBS:-$(nproc 2>/dev/null || echo 2)}  # ONSTEP_JOBS: fewer on a shared machine
windows_build=${ONSTEP_WINDOWS_BUILD:-$root/build-windows}
windows32_build=${ONSTEP_WINDOWS32_BUILD:-$root/build-windows32}
# The ARM toolchain file, and the target libraries for the aarch64 programs.
arm64_toolchain=${ONSTEP_ARM64_TOOLCHAIN:-}
for candidate in "$root/cmake/linux-aarch64-linux-gnu.cmake" "$root/cmake/aarch64-linux-gnu.cmake"; do
  [[ -z $arm64_toolchain && -f $candidate ]] && arm64_toolchain=$candidate
done
arm64_deps=${ONSTEP_CROSS_DEPS:-}

bash tools/deps.sh help2man dpkg-dev fakeroot zip nsis \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest

step() { printf '\n== package: %s (at %d s)\n' "$*" "$SECONDS"; }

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
# under DIR/stage with /usr as prefix. A cross build whose host libraries
# are missing falls back to the plug-in alone.
linux_build() {
  local dir=$1 arch=$2 toolchain=${3:-} flags=() targets=(OnStepMount)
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
  mkdir -p "$(dirname "$dir")"
  if ! cmake -S "$root" -B "$dir" "${flags[@]}" -DONSTEP_PLUGIN_ONLY=OFF >"$dir.configure.log" 2>&1; then
    [[ -n $toolchain ]] || { cat "$dir.configure.log" >&2; exit 1; }
    echo "package: the $arch programs do not configure (see $dir.configure.log): plug-in only"
    rm -rf "$dir"
    cmake -S "$root" -B "$dir" "${flags[@]}" -DONSTEP_PLUGIN_ONLY=ON >"$dir.plugin-only.log" 2>&1 ||
      { cat "$dir.plugin-only.log" >&2; exit 1; }
  fi
  grep -q '^ONSTEP_PLUGIN_ONLY:BOOL=OFF' "$dir/CMakeCache.txt" && targets+=(onstep-mount onstep-sim)
  # The target list is read whole: "| grep -q" would stop reading at the first
  # match, and under pipefail the writer's SIGPIPE would drop the manual pages.
  grep -q '^manpages:' <<<"$(cmake --build "$dir" --target help)" && targets+=(manpages)
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  rm -rf "$dir/stage"
  DESTDIR=$dir/stage cmake --install "$dir" --strip >/dev/null
  # Without the compiler's notes, as Debian's own packages are stripped.
  local strip binary
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$dir/CMakeCache.txt")
  for binary in "$dir"/stage/usr/bin/* "$dir"/stage/usr/lib/onstep-mount/*.so; do
    [[ -f $binary ]] && "${strip:-strip}" --remove-section=.comment --remove-section=.note "$binary"
  done
}

version=
project_version() {  # the project version a configured build carries
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# stamp DIR: every file's time set to the release time.
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# make_tarball STAGE MACHINE: the plug-in, its form and the hardware list file for the host's folders.
make_tarball() {
  local stage=$1 machine=$2 name
  name=OnStepMount-$version-linux-$machine
  mkdir -p "$work/$name"
  install -m 0644 "$stage/usr/lib/onstep-mount/libOnStepMount.so" \
    "$stage/usr/lib/onstep-mount/OnStep.ui" "$stage/usr/lib/onstep-mount/mountlist OnStepMount.txt" \
    "$work/$name/"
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
  # A cross build finds the target's libraries in its toolchain's folder,
  # and those stand for the target system's own packages.
  local search=()
  [[ $arch == "$(dpkg --print-architecture)" ]] ||
    search=(-l"/usr/$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null)/lib")
  depends=$(cd "$work/deb-$arch" &&
            in_arch "$arch" dpkg-shlibdeps "${search[@]}" -O debian/onstep-mount/usr/bin/* \
              debian/onstep-mount/usr/lib/onstep-mount/libOnStepMount.so |
            sed -n 's/^shlibs:Depends=//p' | sed -E "s/:$arch//g; s/-$arch-cross//g")
  [[ -n $depends ]] || { echo "package: no Depends found for $arch" >&2; exit 1; }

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

rm -rf "$dist"
mkdir -p "$dist"

# The four builds do not depend on each other: they run at the same time,
# each with its output in build/package-logs, shown when it has ended.
source "$root/tools/side-jobs.sh"
trap 'side_stop; rm -rf "$work"' EXIT
logs=$root/build/package-logs
rm -rf "$logs"
step "amd64, arm64, Windows 64-bit and 32-bit builds, at the same time"
side_job amd64 "$logs/amd64.log" linux_build "$root/build/package" amd64
if [[ -n $arm64_toolchain ]]; then
  cross=()
  if [[ -z $arm64_deps ]]; then
    arm64_deps=${ONSTEP_ARM_BUILD:-$root/build/arm}/aarch64-deps
    bash tools/cross-deps.sh "$arm64_deps" || rm -rf "$arm64_deps"  # nothing half unpacked
  fi
  if [[ -d $arm64_deps ]]; then
    cross=(-DONSTEP_CROSS_DEPS="$arm64_deps")
  else
    echo "package: no $arm64_deps: the arm64 programs may not build"
  fi
  side_job arm64 "$logs/arm64.log" linux_build "$root/build/package-arm64" arm64 "$arm64_toolchain" "${cross[@]}"
else
  echo "package: no ARM toolchain file (cmake/linux-aarch64-linux-gnu.cmake) yet: no arm64 packages"
fi
side_job windows64 "$logs/windows64.log" build_windows_dll "$windows_build" 64
side_job windows32 "$logs/windows32.log" build_windows_dll "$windows32_build" 32
side_job macos "$logs/macos.log" bash tools/macos-build.sh
failed=()
for build in amd64 arm64 windows64 windows32 macos; do
  [[ -n ${side_pid[$build]:-} ]] || continue
  step "$build build"
  side_wait "$build" || failed+=("$build")
done
((${#failed[@]} == 0)) || { echo "package: FAILED: the ${failed[*]} build" >&2; exit 1; }

step "Linux packages"
version=$(project_version "$root/build/package")
amd64_stage=$root/build/package/stage
make_deb "$amd64_stage" amd64 "$amd64_stage"
make_tarball "$amd64_stage" x86_64
if [[ -n $arm64_toolchain ]]; then
  arm64_stage=$root/build/package-arm64/stage
  if [[ -x $arm64_stage/usr/bin/onstep-mount ]]; then
    make_deb "$arm64_stage" arm64 "$amd64_stage"
  else
    echo "package: the arm64 build has no onstep-mount: no arm64 Debian package"
  fi
  make_tarball "$arm64_stage" aarch64
fi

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
