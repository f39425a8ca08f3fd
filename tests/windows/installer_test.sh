#!/usr/bin/env bash
# The Windows installer as a user or an administrator runs it, silently under
# wine, into fake trees of the planetarium program (64-bit and 32-bit
# editions): found through the install-path file in wine's Documents folder
# (either edition's folder name, with and without a line end) or given with
# /D=. Each installed file must be byte-identical to what was packed, nothing
# else in the tree may change, the Microsoft-ABI host (64- and 32-bit) must
# run a session on the installed DLLs where they lie, and the registered
# uninstaller must leave the tree as it was. Refusals write nothing.
# Each case runs at the same time as the others, in a wine prefix of its own
# (a copy of one booted prefix) with its own trees, its output shown in order
# once all have ended.
#
#   installer_test.sh SETUP.EXE DLL64 DLL32 FORM LISTFILE WORKDIR
# WORKDIR holds the wine prefix and the fake home and trees; it is emptied.
set -euo pipefail
setup=$(realpath "$1") dll64=$(realpath "$2") dll32=$(realpath "$3")
form=$(realpath "$4") list=$(realpath "$5") work=$(realpath -m "$6")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() { printf 'installer test: FAILED: %s\n' "$*" >&2; exit 1; }
say() { printf '  %s\n' "$*"; }

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
[[ -x $wine && -x /usr/lib/wine/wine ]] || fail "needs 64-bit and 32-bit wine (wine64, wine32:i386)"
[[ -x $server ]] || server=$(command -v wineserver)

rm -rf "$work"
mkdir -p "$work/home"
# Neither the real home nor its Documents folder: wine links its shell
# folders to HOME's, so HOME is ours too.
export HOME=$work/home WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
source "$here/../../tools/side-jobs.sh"
# stop_servers: every case's wine server, and the cases still running.
stop_servers() {
    side_stop
    local prefix
    for prefix in "$work/wineprefix" "$work"/cases/*/prefix; do
        [[ ! -d $prefix ]] || WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    done
    return 0
}
trap stop_servers EXIT
side_job msvc64 "$work/msvc_host64.log" bash "$here/msvc_host/build.sh" 64 "$work/msvc_host64.exe"
side_job msvc32 "$work/msvc_host32.log" bash "$here/msvc_host/build.sh" 32 "$work/msvc_host32.exe"
timeout 300 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "no wine prefix"; }
timeout 120 "$server" -w
side_wait msvc64 >/dev/null || { cat "$work/msvc_host64.log"; fail "the 64-bit Microsoft-ABI host does not build"; }
side_wait msvc32 >/dev/null || { cat "$work/msvc_host32.log"; fail "the 32-bit Microsoft-ABI host does not build"; }

user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | sed -n 1p)  # sed reads to the end: no SIGPIPE
profile_of() { printf '%s' "$1/drive_c/users/$user"; }
documents=$(profile_of "$WINEPREFIX")/Documents
if [[ -L $documents ]]; then
    rm "$documents"
    mkdir "$documents"
fi
case $(readlink -f "$documents") in "$work"/*) ;; *) fail "wine's Documents folder lies outside $work" ;; esac
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\OnStepMount'

# in_case NAME FUNCTION ARGS...: FUNCTION in the background, in a copy of the
# booted prefix and with trees of its own, its output in the case's log.
# The copy links the prefix's files rather than copying them (it is large);
# the files wine rewrites in place (the registry, the .ini files) are copied.
cases=()
in_case() {
    local name=$1 dir=$work/cases/$1
    shift
    mkdir -p "$dir"
    cp -al "$work/wineprefix" "$dir/prefix"
    local file
    for file in "$dir"/prefix/*.reg "$dir"/prefix/drive_c/windows/*.ini; do
        [[ ! -f $file ]] || cp --remove-destination "$work/wineprefix/${file#"$dir/prefix/"}" "$file"
    done
    cases+=("$name")
    side_job "$name" "$dir/log" run_case "$dir" "$@"
}
run_case() {  # DIR FUNCTION ARGS...
    export WINEPREFIX=$1/prefix
    profile=$(profile_of "$WINEPREFIX")
    documents=$profile/Documents
    own_dir=$profile/AppData/Local/OnStepMount
    trees="$1/host trees"  # a space, as in Program Files
    mkdir -p "$trees"
    "${@:2}"
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# make_tree DIR LAYOUT: a host tree with PlugIns64 and PlugIns ("both"),
# one of them ("64", "32"), or no Resources\Common ("none"); each holds
# files of other plug-ins that must stay untouched.
make_tree() {
    local dir=$1 layout=$2 common=$1/Resources/Common
    mkdir -p "$dir/bin"
    echo "host program" >"$dir/bin/host.exe"
    [[ $layout == none ]] && return
    mkdir -p "$common/Miscellaneous Files"
    printf '//Version|\r\n2|Other|Focuser| | |libOtherFocuser||1|0|0|\r\n' \
        >"$common/Miscellaneous Files/focuserlist Other.txt"
    if [[ $layout == both || $layout == 64 ]]; then
        mkdir -p "$common/PlugIns64/MountPlugIns" "$common/PlugIns64/FocuserPlugIns"
        echo "other 64" >"$common/PlugIns64/FocuserPlugIns/libOtherFocuser.dll"
    fi
    if [[ $layout == both || $layout == 32 ]]; then
        mkdir -p "$common/PlugIns/MountPlugIns"
        echo "other 32" >"$common/PlugIns/MountPlugIns/OtherMount.dll"
    fi
}

listing() {  # every entry of the trees with its type and checksum
    (cd "$trees" && find . -printf '%y %p\n' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}

# path_file EDITION_FOLDER TEXT: the install-path file in Documents.
path_file() {
    rm -rf "$documents/Software Bisque"
    [[ -n $1 ]] || return 0
    mkdir -p "$documents/Software Bisque/$1"
    printf '%s' "$2" >"$documents/Software Bisque/$1/TheSkyXInstallPath.txt"
}

as=()  # a command prefix: run as another user
run_setup() {  # exit status of the installer
    local status=0 words=() arg split
    # /D= takes the rest of the command line as it stands, unquoted (as an
    # administrator types it): wine would quote one argument with spaces,
    # so its words go as separate arguments, which wine joins by spaces.
    for arg in "$@"; do
        if [[ $arg == /D=* ]]; then read -r -a split <<<"$arg"; words+=("${split[@]}"); else words+=("$arg"); fi
    done
    (cd "$work" && "${as[@]}" timeout 120 "$wine" "$setup" /S "${words[@]}") || status=$?
    "${as[@]}" timeout 120 "$server" -w
    return $status
}

# check_installed TREE LAYOUT [hosts]: our files there, byte-identical; the
# uninstaller is registered; with "hosts", sessions on the installed DLLs.
check_installed() {
    local tree=$1 layout=$2 hosts=${3:-} common=$1/Resources/Common out width dll
    cmp "$list" "$common/Miscellaneous Files/mountlist OnStepMount.txt" || fail "list file differs"
    cmp "$list" "$common/Miscellaneous Files/mountlist64 OnStepMount.txt" || fail "64-bit list file differs"
    for width in 64 32; do
        if [[ $width == 64 ]]; then dll=$common/PlugIns64/MountPlugIns; else dll=$common/PlugIns/MountPlugIns; fi
        if [[ $layout == both || $layout == "$width" ]]; then
            if [[ $width == 64 ]]; then cmp "$dll64" "$dll/libOnStepMount.dll" || fail "64-bit DLL differs"
            else cmp "$dll32" "$dll/libOnStepMount.dll" || fail "32-bit DLL differs"; fi
            cmp "$form" "$dll/OnStep.ui" || fail "form beside the $width-bit DLL differs"
            [[ -n $hosts ]] || continue
            out=$(cd "$work" && timeout 120 "$wine" "msvc_host$width.exe" "$(winpath "$dll/libOnStepMount.dll")" 2>&1) ||
                { echo "$out"; fail "the $width-bit Microsoft-ABI host on the installed DLL"; }
            grep -qE '^PASSED [1-9][0-9]* checks, 0 failures' <<<"$out" || { echo "$out"; fail "$width-bit session"; }
            grep -qiF "loaded $(winpath "$dll/libOnStepMount.dll")" <<<"$out" ||
                { echo "$out"; fail "the $width-bit host loaded another DLL"; }
            say "$width-bit: $(grep '^PASSED' <<<"$out") on $(grep '^loaded' <<<"$out" | cut -c8-)"
        elif [[ -e $dll ]]; then
            fail "$dll was not to be there"
        fi
    done
    out=$(timeout 60 "$wine" reg query "$key" /v UninstallString 2>&1) || fail "no uninstaller registered: $out"
    [[ -f $own_dir/uninstall.exe ]] || fail "no uninstall.exe in $own_dir"
}

uninstall() {
    (cd "$work" && timeout 120 "$wine" "$own_dir/uninstall.exe" /S) || fail "uninstaller exited with $?"
    timeout 120 "$server" -w
    if timeout 60 "$wine" reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still registered"; fi
    [[ ! -e $own_dir ]] || fail "$own_dir is left"
}

# A case: NAME LAYOUT EDITION_FOLDER PATH_TEXT [SETUP ARGS]; PATH_TEXT and
# the arguments may say @TREE@ for the tree's Windows path.
case_installs() {
    local name=$1 layout=$2 edition=$3 text=$4 tree=$trees/$1 before
    shift 4
    make_tree "$tree" "$layout"
    path_file "$edition" "${text//@TREE@/$(winpath "$tree")}"
    local args=() arg
    for arg in "$@"; do args+=("${arg//@TREE@/$(winpath "$tree")}"); done
    before=$(listing)
    run_setup "${args[@]}" || fail "$name: installer exited with $?"
    check_installed "$tree" "$layout" hosts
    # Upgrade: an older copy of our files is replaced.
    printf '2|OnStep|OnStep| | |libOnStepMount||1|0|0|\r\n' \
        >"$tree/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt"
    local older
    for older in "$tree"/Resources/Common/PlugIns*/MountPlugIns/libOnStepMount.dll; do
        echo "older DLL" >"$older"
    done
    run_setup "${args[@]}" || fail "$name: reinstall exited with $?"
    check_installed "$tree" "$layout"
    uninstall
    [[ $(listing) == "$before" ]] || { diff <(echo "$before") <(listing) || true; fail "$name: trees differ after uninstall"; }
    say "$name: installed, reinstalled over an older copy, uninstalled to the tree as it was"
}

# A refusal: NAME LAYOUT EDITION_FOLDER PATH_TEXT [SETUP ARGS]: exit 2, no change.
case_refused() {
    local name=$1 layout=$2 edition=$3 text=$4 tree=$trees/$1 before status=0
    shift 4
    make_tree "$tree" "$layout"
    [[ $name == foreign-list ]] &&
        printf '2|Other|Mount| | |libOtherMount||1|0|0|\r\n' \
            >"$tree/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt"
    path_file "$edition" "${text//@TREE@/$(winpath "$tree")}"
    local args=() arg
    for arg in "$@"; do args+=("${arg//@TREE@/$(winpath "$tree")}"); done
    before=$(listing)
    run_setup "${args[@]}" || status=$?
    ((status == 2)) || fail "$name: installer exited with $status, not 2"
    [[ $(listing) == "$before" ]] || { diff <(echo "$before") <(listing) || true; fail "$name: a tree changed"; }
    if timeout 60 "$wine" reg query "$key" >/dev/null 2>&1; then fail "$name: an uninstaller was registered"; fi
    [[ ! -e $own_dir ]] || fail "$name: $own_dir was made"
    say "$name: refused (exit 2), nothing written"
}

x='TheSkyX Professional Edition'
t='TheSky Professional Edition 64'
in_case documents-both case_installs documents-both both "$x" '@TREE@'
in_case documents64-crlf case_installs documents64-crlf 64 "$t" $'@TREE@\r\n'
in_case documents-lf-32 case_installs documents-lf-32 32 "$x" $'@TREE@\n'
# /D= wins over an install-path file naming another tree.
case_given_folder() {
    make_tree "$trees/other" both
    case_installs given-folder both "$x" "$(winpath "$trees/other")" '/D=@TREE@'
    [[ ! -e $trees/other/Resources/Common/PlugIns64/MountPlugIns/libOnStepMount.dll ]] ||
        fail "the tree named by the install-path file was written although /D= was given"
}
in_case given-folder case_given_folder
in_case missing-folder case_refused missing-folder both "$x" "$(winpath "$work/cases/missing-folder/nowhere")"
in_case no-path-file case_refused no-path-file both "" ""
in_case not-a-host case_refused not-a-host none "" "" '/D=@TREE@'
in_case foreign-list case_refused foreign-list both "$x" '@TREE@'

# A folder that needs administrator rights: as a user who may not write into
# the tree (root may write anywhere), the installer refuses and writes
# nothing; once the tree is the user's, the same command installs.
case_not_writable() {
    local user_dir=$work/cases/not-writable/user
    mkdir -p "$user_dir"
    chown 65534:65534 "$user_dir"
    as=(setpriv --reuid 65534 --regid 65534 --clear-groups
        env HOME="$user_dir" WINEPREFIX="$user_dir/prefix")
    "${as[@]}" timeout 300 "$wine" wineboot --init >"$user_dir/wineboot.log" 2>&1 ||
        { cat "$user_dir/wineboot.log"; fail "no wine prefix for the user"; }
    "${as[@]}" timeout 120 "$server" -w
    tree=$trees/not-writable
    make_tree "$tree" both
    before=$(listing)
    status=0
    run_setup "/D=$(winpath "$tree")" || status=$?
    ((status == 2)) || fail "not-writable: installer exited with $status, not 2"
    [[ $(listing) == "$before" ]] || fail "not-writable: a tree changed"
    chown -R 65534:65534 "$tree"
    run_setup "/D=$(winpath "$tree")" || fail "the user's own tree: installer exited with $?"
    cmp "$dll64" "$tree/Resources/Common/PlugIns64/MountPlugIns/libOnStepMount.dll" ||
        fail "the user's own tree: no 64-bit DLL"
    "${as[@]}" "$server" -k 2>/dev/null || true
    say "not-writable: refused (exit 2) for a user who may not write there, nothing written; installed once the tree is theirs"
}
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    in_case not-writable case_not_writable
fi

failed=()
for name in "${cases[@]}"; do
    side_wait "$name" || failed+=("$name")
done
((${#failed[@]} == 0)) || fail "the cases ${failed[*]}"
