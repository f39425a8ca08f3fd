#!/usr/bin/env bash
# The Mach-O check against stand-in libraries, each linked in one form that
# it must refuse (a slice left out, an extra export, a byte changed after
# signing, a second library loaded, ...), and once as it must pass, so that
# each refusal comes from the one change.
#   macho_check_test.sh ZIG LD64 LIPO TBD WORK
set -euo pipefail
zig=$1 ld64=$2 lipo=$3 tbd=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

declare -A target=([arm64]=aarch64-macos.11.0 [x86_64]=x86_64-macos.11.0)
for arch in arm64 x86_64; do
  "$zig" cc -target "${target[$arch]}" -O1 -fvisibility=hidden -c "$here/fixtures/plugin_stand_in.c" \
    -o "$work/stand_in.$arch.o"
  "$zig" cc -target "${target[$arch]}" -O1 -fvisibility=hidden -DFIXTURE_UNRESOLVED \
    -c "$here/fixtures/plugin_stand_in.c" -o "$work/unresolved.$arch.o"
  "$zig" cc -target "${target[$arch]}" -O1 -fvisibility=hidden -c "$here/fixtures/second_library.c" \
    -o "$work/second.$arch.o"
done
printf '%s\n' _sbPlugInName2 _sbPlugInFactory2 >"$work/exports.txt"
printf '%s\n' _sbPlugInName2 _sbPlugInFactory2 _fixtureExtra >"$work/exports-extra.txt"
printf '%s\n' _sbPlugInName2 _sbPlugInFactory2 _fixtureCallsElsewhere >"$work/exports-calls.txt"

# link ARCH OUTPUT [ld64.lld options that replace the defaults' like-named ones...]
link() {
  local arch=$1 output=$2 object=stand_in kind=-dylib min=11.0 name=@rpath/libOnStepMount.dylib
  local exports=$work/exports.txt sign=-adhoc_codesign extra=()
  shift 2
  while (($#)); do
    case $1 in
      --object) object=$2; shift ;;
      --bundle) kind=-bundle name= ;;
      --min) min=$2; shift ;;
      --name) name=$2; shift ;;
      --exports) exports=$2; shift ;;
      --unsigned) sign=-no_adhoc_codesign ;;
      *) extra+=("$1") ;;
    esac
    shift
  done
  local naming=()
  [[ -n $name ]] && naming=(-install_name "$name")
  "$ld64" "$kind" -arch "$arch" -platform_version macos "$min" 15.1 "${naming[@]}" "$sign" \
    -exported_symbols_list "$exports" -o "$output" "$work/$object.$arch.o" "$tbd" "${extra[@]}"
}

# universal OUTPUT [link options...]: both slices linked alike, joined.
universal() {
  local output=$1
  shift
  link arm64 "$output.arm64" "$@"
  link x86_64 "$output.x86_64" "$@"
  "$lipo" -create "$output.arm64" "$output.x86_64" -output "$output"
}

check() {
  python3 "$here/macho_check.py" "$1" --arch arm64 --arch x86_64 --min 11.0 \
    --install-name @rpath/libOnStepMount.dylib --load /usr/lib/libSystem.B.dylib \
    --export _sbPlugInName2 --export _sbPlugInFactory2 --tbd "$tbd" --signed arm64
}

failures=0
refused() {  # NAME FILE EXPECTED-MESSAGE
  local log=$work/$1.log
  if check "$2" >"$log" 2>&1; then
    cat "$log"
    echo "macho check test: FAILED: $1 was accepted" >&2
    failures=$((failures + 1))
  elif ! grep -qF -- "$3" "$log"; then
    cat "$log"
    echo "macho check test: FAILED: $1 was refused without naming: $3" >&2
    failures=$((failures + 1))
  else
    echo "refused as expected: $1: $(grep -F -- "$3" "$log" | head -n 1)"
  fi
}

universal "$work/good.dylib"
check "$work/good.dylib" >"$work/good.log" 2>&1 ||
  { cat "$work/good.log"; echo "macho check test: FAILED: the well-formed stand-in was refused" >&2; exit 1; }
echo "accepted: the well-formed stand-in"

"$lipo" -create "$work/good.dylib.arm64" -output "$work/one-slice.dylib"
refused one-slice "$work/one-slice.dylib" "slices are arm64, not exactly arm64 x86_64"
refused thin "$work/good.dylib.arm64" "not a universal (fat) file"

universal "$work/extra-export.dylib" --exports "$work/exports-extra.txt"
refused extra-export "$work/extra-export.dylib" "arm64 slice exports more: _fixtureExtra"

# One byte of each slice's code, after signing and joining.
slice_offset() {  # ARCH: where that slice starts in the universal file
  "$(dirname "$lipo")/llvm-objdump" --macho --universal-headers "$work/good.dylib" |
    awk -v arch="$1" '$1 == "architecture" {found = $2 == arch} found && $1 == "offset" {print $2; exit}'
}
offset=$(slice_offset arm64)
cp "$work/good.dylib" "$work/changed.dylib"
python3 - "$work/changed.dylib" "$((offset + 200))" "$(($(slice_offset x86_64) + 200))" <<'EOF'
import sys
with open(sys.argv[1], "r+b") as f:
    for at in map(int, sys.argv[2:]):
        f.seek(at)
        byte = f.read(1)
        f.seek(at)
        f.write(bytes([byte[0] ^ 0xFF]))
EOF
refused changed-after-signing "$work/changed.dylib" \
  "arm64 slice signature: page 0 (bytes 0 to 4096) does not match its hash"
refused changed-after-signing-x86_64 "$work/changed.dylib" \
  "x86_64 slice signature: page 0 (bytes 0 to 4096) does not match its hash"

for arch in arm64 x86_64; do
  "$ld64" -dylib -arch "$arch" -platform_version macos 11.0 15.1 -install_name /usr/lib/libfixture.dylib \
    -o "$work/second.$arch.dylib" "$work/second.$arch.o" "$tbd"
done
link arm64 "$work/second-library.dylib.arm64" --object unresolved --exports "$work/exports-calls.txt" \
  "$work/second.arm64.dylib"
link x86_64 "$work/second-library.dylib.x86_64" --object unresolved --exports "$work/exports-calls.txt" \
  "$work/second.x86_64.dylib"
"$lipo" -create "$work/second-library.dylib.arm64" "$work/second-library.dylib.x86_64" \
  -output "$work/second-library.dylib"
refused second-library "$work/second-library.dylib" \
  "arm64 slice loads /usr/lib/libSystem.B.dylib /usr/lib/libfixture.dylib, not exactly /usr/lib/libSystem.B.dylib"

universal "$work/unresolved.dylib" --object unresolved --exports "$work/exports-calls.txt" \
  -undefined dynamic_lookup
refused unresolved "$work/unresolved.dylib" \
  "arm64 slice needs symbols that libSystem does not export: _fixtureElsewhere"

# The arm64 slice's LC_BUILD_VERSION made to say iOS.
cp "$work/good.dylib" "$work/ios.dylib"
python3 - "$work/ios.dylib" "$offset" <<'EOF'
import struct, sys
path, base = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    data = bytearray(f.read())
    ncmds = struct.unpack_from("<I", data, base + 16)[0]
    at = base + 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        if cmd == 0x32:  # LC_BUILD_VERSION
            struct.pack_into("<I", data, at + 8, 2)
        at += size
    f.seek(0)
    f.write(data)
EOF
refused other-platform "$work/ios.dylib" "arm64 slice is built for iOS, not macOS"

universal "$work/old-minimum.dylib" --min 10.15
refused old-minimum "$work/old-minimum.dylib" "arm64 slice has minos 10.15, not 11.0"

universal "$work/build-path.dylib" --name "$work/build-path.dylib"
refused build-path "$work/build-path.dylib" \
  "arm64 slice has LC_ID_DYLIB $work/build-path.dylib, not @rpath/libOnStepMount.dylib"

universal "$work/unsigned.dylib" --unsigned
refused unsigned "$work/unsigned.dylib" "arm64 slice has no LC_CODE_SIGNATURE"

universal "$work/bundle.dylib" --bundle
refused bundle "$work/bundle.dylib" "arm64 slice is MH_BUNDLE, not MH_DYLIB"

((failures == 0)) || exit 1
echo "macho check test: every stand-in judged as expected"
