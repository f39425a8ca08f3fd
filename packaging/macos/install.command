#!/bin/sh
# Installs the OnStep mount plug-in into the planetarium program on macOS.
# Open it from Finder (right-click, Open, the first time), or run it in
# Terminal:
#   sh install.command [FOLDER]              install
#   sh install.command --uninstall [FOLDER]  remove our files again
# FOLDER is the program's install folder (the Contents folder of its
# application bundle, or the bundle itself). Without it the folder is read
# from the TheSkyXInstallPath.txt that the program writes when it first runs,
# or, when that file is missing, the program's bundle is looked for in
# /Applications (ONSTEP_APPLICATIONS names another folder to look in).
#
# Written for /bin/sh as macOS has it (bash 3.2 in POSIX mode, or zsh, or
# dash): POSIX commands and options only, BSD's stat, every variable quoted.

me=install.command
library=libOnStepMount.dylib
form=OnStep.ui
list='mountlist OnStepMount.txt'
listed=libOnStepMount
here=$(cd "$(dirname "$0")" && pwd)
path_file="$HOME/Library/Application Support/Software Bisque/TheSkyX Professional Edition/TheSkyXInstallPath.txt"
applications=${ONSTEP_APPLICATIONS:-/Applications}
restart='Restart the planetarium program: it reads its list of mounts when it starts.'

fail() {
  printf '%s: %s\n' "$me" "$*" >&2
  exit 1
}

uninstall=no
folder=
for arg in "$@"; do
  case $arg in
    --uninstall) uninstall=yes ;;
    -h|--help)
      printf 'usage: %s [--uninstall] [FOLDER]\n' "$me"
      exit 0 ;;
    -*) fail "unknown option $arg (usage: $me [--uninstall] [FOLDER])" ;;
    *)
      [ -z "$folder" ] || fail "one folder only (usage: $me [--uninstall] [FOLDER])"
      folder=$arg ;;
  esac
done

# ---- The program's install folder.
if [ -n "$folder" ]; then
  found_by='given as the argument'
  [ -d "$folder" ] || fail "there is no folder $folder"
elif [ -f "$path_file" ]; then
  found_by="named in $path_file"
  # One line, with or without its line end.
  folder=$(tr -d '\r' <"$path_file" | sed -n 1p)
  [ -n "$folder" ] || fail "$path_file names no folder; give the program's folder: sh $me FOLDER"
  [ -d "$folder" ] ||
    fail "$path_file names $folder, which does not exist; start the program once, or give its folder: sh $me FOLDER"
else
  bundle=
  if [ -d "$applications" ]; then
    bundle=$(find "$applications" -maxdepth 3 -type d -name 'TheSkyX*.app' -prune 2>/dev/null | sort | sed -n 1p)
  fi
  [ -n "$bundle" ] ||
    fail "the planetarium program was not found: there is no $path_file (the program writes it when it first runs) and no TheSkyX*.app in $applications; start the program once, or give its folder: sh $me FOLDER"
  found_by="found in $applications"
  folder=$bundle
fi
folder=$(cd "$folder" && pwd) || fail "cannot enter $folder"
# The bundle itself stands for its Contents folder.
if [ ! -d "$folder/Resources/Common" ] && [ -d "$folder/Contents/Resources/Common" ]; then
  folder=$folder/Contents
fi
common=$folder/Resources/Common
[ -d "$common" ] ||
  fail "$folder is not the planetarium program's install folder: it has no Resources/Common"

# ---- Its plug-in folder: the bundle's own PlugIns where there is one, else
# PlugIns64, else PlugIns.
if [ -d "$folder/PlugIns" ]; then
  plugins=$folder/PlugIns
elif [ -d "$common/PlugIns64" ]; then
  plugins=$common/PlugIns64
else
  plugins=$common/PlugIns
fi
mount_dir=$plugins/MountPlugIns
list_dir="$common/Miscellaneous Files"
for dir in "$mount_dir" "$list_dir"; do
  [ -d "$dir" ] || fail "$folder has no $dir: is it the planetarium program's install folder?"
done

# list_is_ours FILE: true when every entry of the list file names our
# library; otherwise prints why not.
list_is_ours() {
  awk -F'|' -v ours="$listed" '
    /^\/\// || /^[ \t\r]*$/ { next }
    { entries++; if ($6 != ours && other == "") other = $6 }
    END {
      if (entries == 0) { print "it has no entry"; exit 1 }
      if (other != "") { print "its entry names the library " other ", not " ours; exit 1 }
    }' "$1"
}

printf 'planetarium program: %s (%s)\n' "$folder" "$found_by"

# ---- Uninstall: exactly our files, and the list file only when it is ours.
if [ "$uninstall" = yes ]; then
  removed=0
  for dir in "$mount_dir" "$list_dir"; do
    [ -w "$dir" ] || fail "cannot remove files from $dir: it is not writable for $(id -un); run: sudo sh $me --uninstall"
  done
  for target in "$mount_dir/$library" "$mount_dir/$form" "$list_dir/$list"; do
    [ -f "$target" ] || continue
    if [ "$target" = "$list_dir/$list" ] && ! why=$(list_is_ours "$target"); then
      printf 'left %s (not ours: %s)\n' "$target" "$why"
      continue
    fi
    rm -f "$target" || fail "cannot remove $target"
    printf 'removed %s\n' "$target"
    removed=$((removed + 1))
  done
  [ "$removed" -gt 0 ] || printf 'none of our files is installed there\n'
  printf '%s\n' "$restart"
  exit 0
fi

# ---- Install: check everything, write each file under a temporary name
# beside its place, then rename all three into place.
for source in "$here/$library" "$here/$form" "$here/$list"; do
  [ -f "$source" ] || fail "$source is missing: unzip the whole archive and open $me from its folder"
done
if [ -f "$list_dir/$list" ] && ! why=$(list_is_ours "$list_dir/$list"); then
  fail "$list_dir/$list is not ours: $why; another plug-in uses that name, so it is left as it is and nothing was installed"
fi
for dir in "$mount_dir" "$list_dir"; do
  [ -w "$dir" ] || fail "cannot write into $dir: it is not writable for $(id -un); nothing was installed; run: sudo sh $me"
done

# Run as root (sudo), the files go to the install folder's owner, as the
# program's own installers do.
owner=
if [ "$(id -u)" -eq 0 ]; then
  uid=$(stat -f %u "$folder") && gid=$(stat -f %g "$folder") || fail "cannot read the owner of $folder"
  case $uid$gid in
    ''|*[!0-9]*) fail "cannot read the owner of $folder (stat said: $uid $gid)" ;;
  esac
  owner=$uid:$gid
fi

tmp_library='' tmp_form='' tmp_list=''
cleanup() {
  for tmp in "$tmp_library" "$tmp_form" "$tmp_list"; do
    [ -z "$tmp" ] || rm -f "$tmp"
  done
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
# stage SOURCE FOLDER MODE: a copy under a temporary name in FOLDER, ready
# to be renamed into place; prints its name. Leaves nothing on failure.
stage() {
  tmp=$(mktemp "$2/.onstep-install.XXXXXX") || return 1
  if ! cp "$1" "$tmp" || ! chmod "$3" "$tmp"; then
    rm -f "$tmp"
    return 1
  fi
  # A download carries the quarantine mark, and the copy with it: the
  # program would not load the library.
  if command -v xattr >/dev/null 2>&1; then
    xattr -d com.apple.quarantine "$tmp" 2>/dev/null || :
  fi
  if [ -n "$owner" ] && ! chown "$owner" "$tmp"; then
    rm -f "$tmp"
    return 1
  fi
  printf '%s\n' "$tmp"
}
tmp_library=$(stage "$here/$library" "$mount_dir" 755) || fail "cannot write into $mount_dir; nothing was installed"
tmp_form=$(stage "$here/$form" "$mount_dir" 644) || fail "cannot write into $mount_dir; nothing was installed"
tmp_list=$(stage "$here/$list" "$list_dir" 644) || fail "cannot write into $list_dir; nothing was installed"

# place TEMPORARY TARGET WHAT
place() {
  note=
  [ -f "$2" ] && note='; replaced our earlier copy'
  mv -f "$1" "$2" || fail "cannot put $2 in place"
  printf 'wrote %s  (%s%s)\n' "$2" "$3" "$note"
}
place "$tmp_library" "$mount_dir/$library" plug-in
place "$tmp_form" "$mount_dir/$form" form
place "$tmp_list" "$list_dir/$list" 'hardware list file'
tmp_library='' tmp_form='' tmp_list=''
model=$(awk -F'|' '!/^\/\// && NF > 3 { print "Manufacturer " $2 ", Model " $3; exit }' "$list_dir/$list")
printf '%s Then pick the mount in its list: %s.\n' "$restart" "$model"
