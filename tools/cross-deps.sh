#!/usr/bin/env bash
# The host kit's libraries for aarch64 (inih, pugixml): Debian's arm64
# development packages, unpacked into DIR rather than installed (an
# installed arm64 libc6 must match the native one version for version, and
# would upgrade it). Their static libraries go into onstep-mount, which then
# needs nothing beyond the C and C++ runtime on the board. DIR is what
# -DONSTEP_CROSS_DEPS names; tools/test-arm.sh and tools/package.sh both
# use build/arm/aarch64-deps, so the second finds the work done.
#
#   bash tools/cross-deps.sh DIR
set -euo pipefail

DEPS=${1:?usage: tools/cross-deps.sh DIR}
PACKAGES=(libinih-dev libpugixml-dev)

# Unpacked before, from the same list: nothing to do.
[[ -f $DEPS/unpacked && $(cat "$DEPS/unpacked") == "${PACKAGES[*]}" ]] && exit 0

step() { printf '\n== cross deps: %s\n' "$*"; }
fail() { printf 'cross deps: FAILED: %s\n' "$*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/apt-retry.sh"

step "unpacking Debian's ${PACKAGES[*]} for arm64 into $DEPS"
if ! grep -qx arm64 <<<"$(dpkg --print-foreign-architectures)"; then
    "${SUDO[@]}" dpkg --add-architecture arm64
    apt update -q
fi
mkdir -p "$(dirname "$DEPS")"
debs=$(mktemp -d "$(dirname "$DEPS")/debs.XXXXXX")
chmod 0755 "$debs"  # apt-get download fetches as the _apt user
trap 'rm -rf "$debs"' EXIT
rm -rf "$DEPS"
wanted=("${PACKAGES[@]/%/:arm64}")
(cd "$debs" && { apt-get download "${wanted[@]}" ||
                 { apt update -q && apt-get download "${wanted[@]}"; }; }) ||
    fail "${wanted[*]} could not be downloaded"
for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$DEPS"
done
# Only the static libraries, so that nothing links to the shared ones.
rm -f "$DEPS"/usr/lib/aarch64-linux-gnu/*.so
echo "${PACKAGES[*]}" >"$DEPS/unpacked"
