#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are present.
# As root it installs what is missing; otherwise it names the exact
# apt-get line and stops.
# Usage: tools/deps.sh [extra package ...]
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
          libcli11-dev libedit-dev libinih-dev libpugixml-dev nlohmann-json3-dev
          qt6-base-dev qt6-tools-dev qt6-base-dev-tools libqt6opengl6-dev libxkbcommon-dev
          locales faketime
          "$@")

missing=()
for p in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) != 'install ok installed' ]]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another apt-get at work holds the lock: wait for it rather than fail.
  install=(apt-get install -y -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}")
  "${install[@]}" >/dev/null || { apt-get update >/dev/null && "${install[@]}" >/dev/null; }
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
