#!/usr/bin/env bash
# The ARM libraries that onstep-mount and onstep-sim link: Debian's arm64 or
# armhf packages, unpacked into DIR rather than installed (an installed
# foreign libc6 must match the native one version for version, and would
# upgrade it). The host kit's inih and pugixml go in statically, from their
# static libraries; libedit (the shell's line editing) is linked as a shared
# library, as on x86-64, so that the Debian package depends on libedit2 and
# the board's own copy is used. Its runtime dependencies (libtinfo, libbsd,
# libmd) are unpacked too, for the linker and for running under qemu.
# DEBIAN/libedit2 keeps that package's control files: its shlibs line gives
# the Debian package's Depends. DIR is what -DONSTEP_CROSS_DEPS names;
# tools/test-arm.sh and tools/package.sh both use build/arm/aarch64-deps
# (and build/arm/armhf-deps), so the second finds the work done.
#
#   bash tools/cross-deps.sh DIR [arm64|armhf]     (arm64 by default)
set -euo pipefail

DEPS=${1:?usage: tools/cross-deps.sh DIR [arm64|armhf]}
ARCH=${2:-arm64}
PACKAGES=(libinih-dev libpugixml-dev libedit-dev libedit2 libbsd0 libmd0 libtinfo6)

step() { printf '\n== cross deps: %s\n' "$*"; }
fail() { printf 'cross deps: FAILED: %s\n' "$*" >&2; exit 1; }

case $ARCH in
    arm64) TRIPLE=aarch64-linux-gnu ;;
    armhf) TRIPLE=arm-linux-gnueabihf ;;
    *) fail "no architecture $ARCH (arm64 or armhf)" ;;
esac

# Unpacked before, for the same architecture from the same list: nothing to do.
[[ -f $DEPS/unpacked && $(cat "$DEPS/unpacked") == "$ARCH ${PACKAGES[*]}" ]] && exit 0

source "$(dirname "${BASH_SOURCE[0]}")/apt-retry.sh"

step "unpacking Debian's ${PACKAGES[*]} for $ARCH into $DEPS"
if ! grep -qx "$ARCH" <<<"$(dpkg --print-foreign-architectures)"; then
    "${SUDO[@]}" dpkg --add-architecture "$ARCH"
    apt update -q
fi
mkdir -p "$(dirname "$DEPS")"
debs=$(mktemp -d "$(dirname "$DEPS")/debs.XXXXXX")
chmod 0755 "$debs"  # apt-get download fetches as the _apt user
trap 'rm -rf "$debs"' EXIT
rm -rf "$DEPS"
wanted=("${PACKAGES[@]/%/:$ARCH}")
(cd "$debs" && { apt-get download "${wanted[@]}" ||
                 { apt update -q && apt-get download "${wanted[@]}"; }; }) ||
    fail "${wanted[*]} could not be downloaded"
for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$DEPS"
done
mkdir -p "$DEPS/DEBIAN"
dpkg-deb -e "$debs"/libedit2_*.deb "$DEPS/DEBIAN/libedit2"
# inih and pugixml from their static libraries: their development links go.
rm -f "$DEPS/usr/lib/$TRIPLE"/lib{inih,INIReader,pugixml}.so
[[ -e $DEPS/usr/lib/$TRIPLE/libedit.so && -f $DEPS/DEBIAN/libedit2/shlibs ]] ||
    fail "libedit for $ARCH is not as expected in $DEPS"
echo "$ARCH ${PACKAGES[*]}" >"$DEPS/unpacked"
