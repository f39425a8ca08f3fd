#!/usr/bin/env bash
# onstep-mount plugin install, status and uninstall as a user runs them, on
# fake trees of the planetarium program, each found through a fake home's
# install-path file (with a newline, with CRLF, naming a missing folder) or
# --host-dir. Every error is printed as the user sees it.
#
#   bash tools/test-plugin-install.sh [--run "WRAPPER ..."] PROGRAM CASE...
#
# CASE is a plug-in folder of the tree:
#   PlugIns64         the program's own plug-in is installed there
#   PlugInsARM32=LIB  LIB, given with --plugin, is installed there
#   PlugIns64!        the program's own plug-in is refused there (another architecture)
# --run puts a wrapper before the program, e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu".
# As root, the read-only case makes the folder immutable (chattr), or runs the
# program as the user nobody, whom permission bits stop.
set -euo pipefail

run=()
if [[ ${1:-} == --run ]]; then
    read -r -a run <<<"$2"
    shift 2
fi
program=$(readlink -f "$1")
shift
(($# > 0)) || { echo "usage: $0 [--run WRAPPER] PROGRAM CASE..." >&2; exit 2; }

fail() { printf 'plugin install test: FAILED: %s\n' "$*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'chattr -R -i "$scratch" 2>/dev/null; chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"  # the user nobody reaches it too
export XDG_CONFIG_HOME=$scratch/config
unset DISPLAY WAYLAND_DISPLAY
path_file_folder="Library/Application Support/Software Bisque/TheSkyX Professional Edition"
errors=$scratch/errors

# om ARG...: the program with the fake home; stdout and stderr in $out and $err, status in $status.
om() {
    set +e
    HOME=$home "${run[@]}" "$program" "$@" >"$scratch/out" 2>"$scratch/err"
    status=$?
    set -e
    out=$(<"$scratch/out") err=$(<"$scratch/err")
}

# expect_error WHAT: the last run failed with exit 1 and one line saying WHAT.
expect_error() {
    ((status == 1)) || fail "$case: expected exit 1 ($1), got $status: $out $err"
    [[ $(wc -l <"$scratch/err") -eq 1 ]] || fail "$case: the error is not one line: $err"
    grep -qF -- "$1" <<<"$err" || fail "$case: the error does not say '$1': $err"
    # Collected once per kind, the case's scratch folder shortened.
    local line=${err//$tree/TREE}
    grep -qxF -- "$line" "$errors" 2>/dev/null || printf '%s\n' "$line" >>"$errors"
}

# The tree's listing: every path with its mode, owner and content checksum.
listing() {
    (cd "$host" && find . -printf '%p %m %u\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# The list file read by the host's rules: comments, ten fields each followed
# by '|', version 2, and a library of the listed name beside the form.
check_list_file() {
    local list=$1 plugins=$2
    awk -F'|' -v plugins="$plugins" '
        /^\/\// { next }
        /^\r?$/ { next }
        {
            entries++
            if (substr($0, length($0)) != "|") { print "no | after the last field: " $0; bad = 1 }
            if (NF != 11) { print NF - 1 " fields: " $0; bad = 1 }
            if ($1 != "2") { print "version " $1; bad = 1 }
            if ($6 != "libOnStepMount") { print "library " $6; bad = 1 }
            if (system("test -f \"" plugins "/" $6 ".so\"") != 0) { print "no " $6 ".so in " plugins; bad = 1 }
        }
        END { if (entries != 1) { print entries " entries"; bad = 1 } exit bad }' "$list" ||
        fail "$case: the list file does not read by the host's rules"
}

# check_written: the three files the last install printed are byte-identical
# to their sources, with their modes.
check_written() {
    local target source kind count=0
    while IFS='|' read -r target kind source; do
        cmp -s "$target" "$source" || fail "$case: $target differs from $source"
        case $kind in
            plug-in) [[ $(stat -c %a "$target") == 755 ]] || fail "$case: $target mode $(stat -c %a "$target")" ;;
            *) [[ $(stat -c %a "$target") == 644 ]] || fail "$case: $target mode $(stat -c %a "$target")" ;;
        esac
        count=$((count + 1))
    done < <(sed -n 's/^wrote \(.*\)  (\([a-z -]*\), from \([^;)]*\).*/\1|\2|\3/p' <<<"$out")
    ((count == 3)) || fail "$case: $count files written: $out"
}

number=0
for case in "$@"; do
    number=$((number + 1))
    folder=${case%%[=!]*}
    library=
    [[ $case == *=* ]] && library=$(readlink -f "${case#*=}")
    tree=$scratch/$number-$folder
    host=$tree/TheSkyX
    home=$tree/home
    common=$host/Resources/Common
    plugins=$common/$folder/MountPlugIns
    lists="$common/Miscellaneous Files"
    mkdir -p "$plugins" "$lists" "$home/$path_file_folder"
    chmod -R a+rX "$tree"
    # Another plug-in's files, which nothing may touch.
    echo other >"$plugins/libOtherMount.so"
    printf '//x\n2|Other|Mount|c| |libOtherMount||1|0|1|\n' >"$lists/mountlist Other.txt"
    plugin=()
    [[ -n $library ]] && plugin=(--plugin "$library")
    echo "== plugin install: $case"
    before=$(listing)

    if [[ $case == *! ]]; then
        printf '%s\n' "$host" >"$home/$path_file_folder/TheSkyXInstallPath.txt"
        om plugin install
        expect_error "but $folder holds"
        [[ $(listing) == "$before" ]] || fail "$case: the refused install changed the tree"
        echo "  the program's own library is refused"
        continue
    fi

    # No install-path file, then one naming a missing folder.
    om plugin status
    expect_error "TheSkyXInstallPath.txt"
    printf '%s\n' "$tree/gone" >"$home/$path_file_folder/TheSkyXInstallPath.txt"
    om plugin install "${plugin[@]}"
    expect_error "which does not exist; name the install folder with --host-dir"
    om plugin install --host-dir "$tree" "${plugin[@]}"
    expect_error "is not the planetarium program's install folder"
    om plugin install --host-dir "$host" --plugin "$tree/libNone.so"
    expect_error "no plug-in to copy"

    # Found through the install-path file with a newline.
    printf '%s\n' "$host" >"$home/$path_file_folder/TheSkyXInstallPath.txt"
    om plugin install "${plugin[@]}"
    ((status == 0)) || fail "$case: install: $err"
    check_written
    check_list_file "$lists/mountlist OnStepMount.txt" "$plugins"
    grep -q '^Restart the planetarium program' <<<"$out" || fail "$case: no restart line: $out"
    echo "  installed: files byte-identical, modes 755/644, the list file reads"

    # The same files again: nothing changes.
    om plugin install "${plugin[@]}"
    ((status == 0)) || fail "$case: install of the same files: $err"
    grep -q '^Nothing changed' <<<"$out" || fail "$case: the same files not told: $out"
    grep -q 'An upgrade' <<<"$out" && fail "$case: the same files called an upgrade: $out"

    # Over an older copy (the library with bytes after its end), found through the file with CRLF.
    printf '%s\r\n' "$host" >"$home/$path_file_folder/TheSkyXInstallPath.txt"
    echo older >>"$plugins/libOnStepMount.so"
    om plugin install "${plugin[@]}"
    ((status == 0)) || fail "$case: reinstall: $err"
    grep -q 'libOnStepMount.so .*replaced our earlier copy' <<<"$out" || fail "$case: no 'replaced': $out"
    check_written
    om "${plugin[@]}" plugin status
    ((status == 0)) || fail "$case: status: $err"
    [[ $(grep -c "the same as this program's" <<<"$out") -eq 3 ]] || fail "$case: status: $out"
    grep -q '^nothing missing' <<<"$out" || fail "$case: status: $out"
    if [[ -z $library ]]; then
        grep -qE 'driver version [0-9]+\.[0-9]+$' <<<"$out" || fail "$case: no driver version: $out"
    fi
    echo "  reinstalled over an older copy (replaced), status shows all three as ours"

    om plugin uninstall
    ((status == 0)) || fail "$case: uninstall: $err"
    [[ $(listing) == "$before" ]] || fail "$case: the tree after uninstall differs: $(diff <(echo "$before") <(listing))"
    echo "  uninstalled: the tree is as before"

    # The list folder does not take files, the plug-in folder does: nothing is left behind.
    # Root ignores permission bits: the folder is made immutable, or else the
    # program runs as the user nobody, for whom the folder is not writable.
    if (($(id -u) == 0)) && chattr +i "$lists" 2>/dev/null; then
        before=$(listing)
        om plugin install "${plugin[@]}"
        chattr -i "$lists"
    elif (($(id -u) == 0)); then
        chown 65534:65534 "$plugins"
        before=$(listing)
        run_saved=("${run[@]}")
        run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
        om plugin install "${plugin[@]}"
        run=("${run_saved[@]}")
    else
        chmod a-w "$lists"
        before=$(listing)
        om plugin install "${plugin[@]}"
        chmod u+w "$lists"
    fi
    expect_error "cannot write in $lists"
    [[ $(listing) == "$before" ]] || fail "$case: the failed install left files: $(diff <(echo "$before") <(listing))"
    chown "$(id -u):$(id -g)" "$plugins"
    echo "  a folder not writable: refused, nothing left behind"

    # A folder where the list file goes: refused before anything is written.
    mkdir "$lists/mountlist OnStepMount.txt"
    before=$(listing)
    om plugin install "${plugin[@]}"
    expect_error "is a folder, not our list file"
    [[ $(listing) == "$before" ]] || fail "$case: the refused install left files: $(diff <(echo "$before") <(listing))"
    rmdir "$lists/mountlist OnStepMount.txt"
    echo "  a folder in the list file's place: refused, nothing left behind"

    # A list file of our name that names another library.
    printf '//x\n2|Other|Mount|c| |libSomethingElse||1|0|1|\n' >"$lists/mountlist OnStepMount.txt"
    before=$(listing)
    om plugin install "${plugin[@]}"
    expect_error "is not ours: its entry names the library libSomethingElse"
    om plugin uninstall
    ((status == 0)) || fail "$case: uninstall beside a foreign list file: $err"
    [[ $(listing) == "$before" ]] || fail "$case: the foreign list file was touched"
    echo "  a foreign list file of our name: refused, left untouched"
done

echo
echo "Errors as the user sees them:"
sed 's/^/  /' "$errors"
echo "plugin install test: passed"
