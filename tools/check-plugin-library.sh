#!/usr/bin/env bash
# Checks a built Linux libOnStepMount.so as it ships: it exports exactly the
# two entry points, needs no library beyond the C and C++ runtime, and asks
# for no symbol version newer than the oldest systems we support provide
# (GCC 10's libstdc++: GLIBCXX_3.4.28, CXXABI_1.3.12; glibc 2.31). Every
# offender is named; the exit status is 1 when there is any.
#   tools/check-plugin-library.sh LIBRARY
# The target's binutils come from OBJDUMP and NM (default: the host's).
set -euo pipefail

library=${1:?usage: check-plugin-library.sh LIBRARY}
objdump=${OBJDUMP:-objdump}
nm=${NM:-nm}
[[ -f $library ]] || { echo "$library: no such file" >&2; exit 1; }

failures=0
fail() { echo "$(basename "$library"): $*" >&2; failures=$((failures + 1)); }

# ---- Exports: the two entry points, nothing else.
exports=$("$nm" -D --defined-only "$library" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' sbPlugInFactory2 sbPlugInName2)
echo "exports: $(echo $exports)"
[[ $exports == "$expected" ]] || fail "exports are not exactly sbPlugInName2 and sbPlugInFactory2"

# ---- Libraries needed: the C and C++ runtime only.
needed=$("$objdump" -p "$library" | awk '$1 == "NEEDED" {print $2}')
echo "needed: $(echo $needed)"
for lib in $needed; do
    case $lib in
        libc.so.*|libm.so.*|libpthread.so.*|libdl.so.*|ld-linux*.so.*|libgcc_s.so.*|libstdc++.so.*) ;;
        *) fail "needs $lib, which is not part of the C or C++ runtime" ;;
    esac
done

# ---- Symbol versions, as objdump -T lists them for the undefined symbols.
newest=(GLIBCXX_3.4.28 CXXABI_1.3.12 GLIBC_2.31)
newer() {  # version limit: true when version is above limit
    [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1) == "$1" ]]
}
declare -A highest=()
while read -r version symbol; do
    family=${version%_*}
    number=${version##*_}
    if [[ -z ${highest[$family]:-} ]] || newer "$number" "${highest[$family]}"; then
        highest[$family]=$number
    fi
    for limit in "${newest[@]}"; do
        [[ ${limit%_*} == "$family" ]] || continue
        if newer "$number" "${limit##*_}"; then
            readable=$(c++filt "$symbol")
            [[ $readable == "$symbol" ]] || symbol+=" ($readable)"
            fail "$symbol needs $version, newer than $limit"
        fi
    done
done < <("$objdump" -T "$library" |
         awk '/\*UND\*/ && match($0, /\((GLIBCXX|CXXABI|GLIBC)_[0-9.]+\)/) {
                  print substr($0, RSTART + 1, RLENGTH - 2), $NF }')
summary=""
for family in GLIBC GLIBCXX CXXABI; do
    summary+=" ${family}_${highest[$family]:-none}"
done
echo "highest versions needed:$summary"

((failures == 0)) || exit 1
echo "$(basename "$library"): ok"
