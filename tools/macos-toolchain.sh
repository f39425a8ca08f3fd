#!/usr/bin/env bash
# Installs the macOS cross toolchain into the build tree and prints the path
# of its zig: Zig's C/C++ toolchain from the npm registry, at the exact
# version and sha512 integrity of tools/macos-toolchain/package-lock.json
# (npm ci refuses a tarball whose hash differs), beside Debian's lld and llvm
# (ld64.lld links and signs, llvm-lipo joins the slices, llvm-objdump reads).
# A second run with the same lock file installs nothing.
#   tools/macos-toolchain.sh [DIR]     default DIR: build/macos/toolchain
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-$root/build/macos/toolchain}
lock=$root/tools/macos-toolchain/package-lock.json

bash tools/deps.sh lld llvm >&2
command -v npm >/dev/null || bash tools/deps.sh npm >&2

mkdir -p "$dir"
# The macOS and the package stage may ask at the same time: one npm ci at a time.
exec 8>"$dir.lock"
flock 8
# The one package that package.json names: its zig, whatever the pin.
package=$(node -p 'Object.keys(require(process.argv[1]).dependencies)[0]' \
            "$root/tools/macos-toolchain/package.json")
zig=$dir/node_modules/$package/zig
if ! cmp -s "$lock" "$dir/package-lock.json" || [[ ! -x $zig ]]; then
  rm -rf "$dir/node_modules"
  cp "$root/tools/macos-toolchain/package.json" "$lock" "$dir/"
  # The package only carries the toolchain: no install scripts run.
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >&2
fi
[[ -x $zig ]] || { echo "macos-toolchain: no zig in $dir after npm ci" >&2; exit 1; }
echo "$zig"
