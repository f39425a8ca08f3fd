#!/usr/bin/env bash
# Runs the macOS install.command against fake trees of the planetarium
# program, under each shell that macOS's /bin/sh may be (dash, bash in POSIX
# mode, zsh). BSD's stat and macOS's xattr are stood in for by small fakes on
# PATH that record their calls; the fake stat takes BSD's -f form only, so a
# GNU option fails the case.
#   install_command_test.sh INSTALL_COMMAND WORK
set -euo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"

# ---- The fakes.
fakes=$work/fakes
mkdir -p "$fakes"
cat >"$fakes/stat" <<'EOF'
#!/bin/sh
# BSD stat: stat -f FORMAT FILE, with %u and %g.
echo "stat $*" >>"$FAKE_LOG"
[ "$1" = -f ] && [ $# -eq 3 ] || { echo "stat: only BSD's -f FORMAT FILE here" >&2; exit 1; }
case $2 in
  %u) exec /usr/bin/stat -c %u "$3" ;;
  %g) exec /usr/bin/stat -c %g "$3" ;;
  *) echo "stat: no format $2 here" >&2; exit 1 ;;
esac
EOF
cat >"$fakes/xattr" <<'EOF'
#!/bin/sh
echo "xattr $*" >>"$FAKE_LOG"
EOF
chmod 755 "$fakes/stat" "$fakes/xattr"

package=$work/package
mkdir -p "$package"
cp "$script" "$package/install.command"
printf 'universal library, first build\n' >"$package/libOnStepMount.dylib"
printf '<ui/>\n' >"$package/OnStep.ui"
printf '%s\n' '//Version|Manufacturer|Model|Comment|MapsTo|PlugInDllName|X2Developer|Windows|Mac|Linux|' \
  '2|OnStep|OnStep (serial or network)|OnStep-family controller| |libOnStepMount||1|1|1|' \
  >"$package/mountlist OnStepMount.txt"
chmod -R a+rX "$package"

failures=0
failed() { echo "install.command test: FAILED: $*" >&2; failures=$((failures + 1)); }

# A case's folder: home (with the install-path file, when asked), a fake
# /Applications, the log of the fakes.
case_dir=
app=
new_case() {  # NAME
  case_dir=$work/cases/$shell_name/$1
  mkdir -p "$case_dir/home" "$case_dir/Applications"
  app="$case_dir/Applications/TheSkyX Professional Edition.app"
  : >"$case_dir/fakes.log"
}
tree_with() {  # FOLDER...: the bundle with these folders under Contents
  local dir
  mkdir -p "$app/Contents/Resources/Common/Miscellaneous Files"
  for dir in "$@"; do mkdir -p "$app/Contents/$dir"; done
}
path_file() {  # CONTENT
  local dir="$case_dir/home/Library/Application Support/Software Bisque/TheSkyX Professional Edition"
  mkdir -p "$dir"
  printf '%s' "$1" >"$dir/TheSkyXInstallPath.txt"
}
# run [setpriv options --] ARGS...: install.command under the shell of the round.
status=0
output=
run() {
  local as=()
  if [[ ${1:-} == --as-nobody ]]; then
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    shift
  fi
  status=0
  output=$(cd "$case_dir" && "${as[@]}" env -i HOME="$case_dir/home" PATH="$fakes:/usr/bin:/bin" \
             FAKE_LOG="$case_dir/fakes.log" ONSTEP_APPLICATIONS="$case_dir/Applications" \
             "${shell_command[@]}" "$package/install.command" "$@" 2>&1 </dev/null) || status=$?
  printf -- '-- %s: install.command %s (exit %d)\n%s\n' "${case_dir##*/}" "$*" "$status" "$output" \
    >>"$work/said-$shell_name.log"
}
expect_status() {  # CASE CODE
  ((status == $2)) || failed "$shell_name $1: exit $status, not $2; it said:"$'\n'"$output"
}
expect_said() {  # CASE TEXT
  grep -qF -- "$2" <<<"$output" || failed "$shell_name $1: did not say: $2; it said:"$'\n'"$output"
}
# The tree as a listing: every path with its mode, owner and content hash.
snapshot() {
  (cd "$1" && find . -printf '%p %M %U:%G\n' | LC_ALL=C sort &&
     find . -type f -exec md5sum {} + | LC_ALL=C sort -k 2)
}
expect_installed() {  # CASE MOUNT_DIR
  local mount=$2 list="$app/Contents/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt"
  cmp -s "$package/libOnStepMount.dylib" "$mount/libOnStepMount.dylib" ||
    failed "$shell_name $1: no copy of the library in $mount"
  cmp -s "$package/OnStep.ui" "$mount/OnStep.ui" || failed "$shell_name $1: no copy of the form in $mount"
  cmp -s "$package/mountlist OnStepMount.txt" "$list" || failed "$shell_name $1: no copy of the list file"
  [[ $(stat -c %a "$mount/libOnStepMount.dylib") == 755 ]] || failed "$shell_name $1: the library is not mode 755"
  [[ $(stat -c %a "$list") == 644 ]] || failed "$shell_name $1: the list file is not mode 644"
  if ls -A "$mount" "$(dirname "$list")" | grep -q '^\.onstep-install'; then
    failed "$shell_name $1: a temporary file was left"
  fi
}
expect_unchanged() {  # CASE BEFORE
  local after
  after=$(snapshot "$case_dir/Applications")
  [[ $after == "$2" ]] || failed "$shell_name $1: the tree changed:"$'\n'"$(diff <(echo "$2") <(echo "$after"))"
}

# Each macOS layout: the plug-in folder chosen, the others left alone.
layouts=(
  # case            folders under Contents                                                   plug-ins go to
  "bundle-plugins   PlugIns/MountPlugIns|Resources/Common/PlugIns64/MountPlugIns               PlugIns/MountPlugIns"
  "plugins64        Resources/Common/PlugIns64/MountPlugIns|Resources/Common/PlugIns/MountPlugIns Resources/Common/PlugIns64/MountPlugIns"
  "plugins          Resources/Common/PlugIns/MountPlugIns                                     Resources/Common/PlugIns/MountPlugIns"
)

rounds=("dash:dash" "bash-posix:bash --posix" "zsh:zsh")
for round in "${rounds[@]}"; do
  shell_name=${round%%:*}
  read -r -a shell_command <<<"${round#*:}"
  command -v "${shell_command[0]}" >/dev/null || { failed "no ${shell_command[0]} to run under"; continue; }

  for layout in "${layouts[@]}"; do
    read -r name folders target <<<"$layout"
    new_case "$name"
    IFS='|' read -r -a dirs <<<"$folders"
    tree_with "${dirs[@]}"
    path_file "$app/Contents"
    run
    expect_status "$name" 0
    expect_installed "$name" "$app/Contents/$target"
    expect_said "$name" "planetarium program: $app/Contents (named in $case_dir/home/Library/Application Support/Software Bisque/TheSkyX Professional Edition/TheSkyXInstallPath.txt)"
    expect_said "$name" "wrote $app/Contents/$target/libOnStepMount.dylib  (plug-in)"
    expect_said "$name" "Restart the planetarium program: it reads its list of mounts when it starts. Then pick the mount in its list: Manufacturer OnStep, Model OnStep (serial or network)."
    others=$(find "$app/Contents" -name libOnStepMount.dylib | grep -vF "$app/Contents/$target/" || true)
    [[ -z $others ]] || failed "$shell_name $name: a library outside $target: $others"
    # Each copy lost its quarantine mark before it was renamed into place.
    n=$(grep -c '^xattr -d com.apple.quarantine .*/\.onstep-install\.' "$case_dir/fakes.log" || true)
    ((n == 3)) || failed "$shell_name $name: $n quarantine removals asked for, not 3: $(cat "$case_dir/fakes.log")"
  done

  # The bundle given as the argument, a path file with a line end; no
  # path file, the bundle found in Applications.
  new_case argument
  tree_with Resources/Common/PlugIns64/MountPlugIns
  run "$app"
  expect_status argument 0
  expect_said argument "planetarium program: $app/Contents (given as the argument)"
  expect_installed argument "$app/Contents/Resources/Common/PlugIns64/MountPlugIns"

  new_case line-end
  tree_with Resources/Common/PlugIns64/MountPlugIns
  path_file "$app/Contents"$'\r\n'
  run
  expect_status line-end 0
  expect_installed line-end "$app/Contents/Resources/Common/PlugIns64/MountPlugIns"

  new_case applications
  app="$case_dir/Applications/TheSkyX/TheSkyX Professional Edition.app"
  tree_with Resources/Common/PlugIns64/MountPlugIns
  run
  expect_status applications 0
  expect_said applications "planetarium program: $app/Contents (found in $case_dir/Applications)"
  expect_installed applications "$app/Contents/Resources/Common/PlugIns64/MountPlugIns"

  # Refusals: nothing written, one line saying why.
  new_case no-path-file
  run
  expect_status no-path-file 1
  expect_said no-path-file "install.command: the planetarium program was not found: there is no $case_dir/home/Library/Application Support/Software Bisque/TheSkyX Professional Edition/TheSkyXInstallPath.txt (the program writes it when it first runs) and no TheSkyX*.app in $case_dir/Applications; start the program once, or give its folder: sh install.command FOLDER"

  new_case missing-folder
  path_file "$case_dir/gone/Contents"
  run
  expect_status missing-folder 1
  expect_said missing-folder "TheSkyXInstallPath.txt names $case_dir/gone/Contents, which does not exist; start the program once, or give its folder: sh install.command FOLDER"

  new_case not-the-program
  mkdir -p "$case_dir/Applications/Other.app/Contents"
  run "$case_dir/Applications/Other.app"
  expect_status not-the-program 1
  expect_said not-the-program "is not the planetarium program's install folder: it has no Resources/Common"

  new_case foreign-list
  tree_with Resources/Common/PlugIns64/MountPlugIns
  printf '2|Other|Mount| | |libOtherMount||0|1|0|\n' \
    >"$app/Contents/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt"
  before=$(snapshot "$case_dir/Applications")
  run "$app/Contents"
  expect_status foreign-list 1
  expect_said foreign-list "mountlist OnStepMount.txt is not ours: its entry names the library libOtherMount, not libOnStepMount; another plug-in uses that name, so it is left as it is and nothing was installed"
  expect_unchanged foreign-list "$before"
  run --uninstall "$app/Contents"
  expect_status foreign-uninstall 0
  expect_said foreign-uninstall "left $app/Contents/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt (not ours: its entry names the library libOtherMount, not libOnStepMount)"
  expect_unchanged foreign-uninstall "$before"

  # A folder the user may not write into: as an ordinary user.
  new_case read-only
  tree_with Resources/Common/PlugIns64/MountPlugIns
  chmod -R a+rX "$case_dir"
  chmod 555 "$app/Contents/Resources/Common/PlugIns64/MountPlugIns"
  before=$(snapshot "$case_dir/Applications")
  run --as-nobody "$app/Contents"
  expect_status read-only 1
  expect_said read-only "install.command: cannot write into $app/Contents/Resources/Common/PlugIns64/MountPlugIns: it is not writable for"
  expect_said read-only "nothing was installed; run: sudo sh install.command"
  expect_unchanged read-only "$before"
  [[ ! -s $case_dir/fakes.log ]] || failed "$shell_name read-only: tools run before the refusal: $(cat "$case_dir/fakes.log")"

  # Reinstall over our own files, then uninstall: the tree as it was, a
  # neighbour's files untouched.
  new_case reinstall
  tree_with Resources/Common/PlugIns64/MountPlugIns
  mount="$app/Contents/Resources/Common/PlugIns64/MountPlugIns"
  printf 'another plug-in\n' >"$mount/libOtherMount.dylib"
  printf '2|Other|Mount| | |libOtherMount||0|1|0|\n' \
    >"$app/Contents/Resources/Common/Miscellaneous Files/mountlist OtherMount.txt"
  before=$(snapshot "$case_dir/Applications")
  run "$app/Contents"
  expect_status reinstall-first 0
  printf 'universal library, second build\n' >"$package/libOnStepMount.dylib"
  run "$app/Contents"
  expect_status reinstall 0
  expect_said reinstall "wrote $mount/libOnStepMount.dylib  (plug-in; replaced our earlier copy)"
  expect_said reinstall "(hardware list file; replaced our earlier copy)"
  expect_installed reinstall "$mount"
  printf 'universal library, first build\n' >"$package/libOnStepMount.dylib"
  run --uninstall "$app/Contents"
  expect_status uninstall 0
  expect_said uninstall "removed $mount/libOnStepMount.dylib"
  expect_said uninstall "removed $mount/OnStep.ui"
  expect_said uninstall "removed $app/Contents/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt"
  expect_said uninstall "Restart the planetarium program"
  expect_unchanged uninstall "$before"
  run --uninstall "$app/Contents"
  expect_status uninstall-again 0
  expect_said uninstall-again "none of our files is installed there"

  # As root, the files go to the install folder's owner, read with BSD's stat.
  if (($(id -u) == 0)); then
    new_case owner
    tree_with Resources/Common/PlugIns64/MountPlugIns
    chown -R 4321:4322 "$app"
    run "$app/Contents"
    expect_status owner 0
    mount="$app/Contents/Resources/Common/PlugIns64/MountPlugIns"
    for file in "$mount/libOnStepMount.dylib" "$mount/OnStep.ui" \
                "$app/Contents/Resources/Common/Miscellaneous Files/mountlist OnStepMount.txt"; do
      [[ $(stat -c %u:%g "$file") == 4321:4322 ]] ||
        failed "$shell_name owner: $file is owned by $(stat -c %u:%g "$file"), not 4321:4322"
    done
    grep -qxF "stat -f %u $app/Contents" "$case_dir/fakes.log" ||
      failed "$shell_name owner: the owner was not read with stat -f %u: $(cat "$case_dir/fakes.log")"
  else
    echo "install.command test: the owner case needs root: not run under $shell_name"
  fi
  echo "install.command test: $shell_name done"
done

# What a user sees: every run under dash, as it was said.
echo "== what install.command said under dash"
cat "$work/said-dash.log"

((failures == 0)) || { echo "install.command test: $failures failures" >&2; exit 1; }
echo "install.command test: every case passed under dash, bash --posix and zsh"
