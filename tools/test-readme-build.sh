#!/usr/bin/env bash
# The README's from-source commands, run as written: each block marked
# "<!-- from-source: NAME -->" in a fresh copy of the tree, with a scratch
# home folder (so that ~/.local is in it), then what each install put there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

step() { printf '\n== README build test: %s\n' "$*" >&2; }
fail() { printf 'README build test: FAILED: %s\n' "$*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Both copies of the tree are the same below the scratch folder: with ccache
# (tools/test.sh), the second build finds the plug-in compiled by the first.
export CCACHE_BASEDIR=$scratch

# The commands of the block after the marker, one a line.
block() {
  awk -v marker="<!-- from-source: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$root/README.md"
}

# Runs block NAME in a new copy of the tree; the install goes to the scratch home.
run_block() {
  local name=$1 commands
  commands=$(block "$name")
  [[ -n $commands ]] || fail "no block \"from-source: $name\" in README.md"
  local tree=$scratch/$name/tree home=$scratch/$name/home
  mkdir -p "$tree" "$home"
  # The tree as checked out, with the changes not yet committed, without builds.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 cp --parents -t "$tree" 2>/dev/null) || fail "the tree could not be copied"
  step "$name: $(echo "$commands" | paste -sd ';' | sed 's/;/; /g')"
  (cd "$tree" && HOME=$home bash -euo pipefail -c "$commands") >"$scratch/$name.log" 2>&1 ||
    { tail -40 "$scratch/$name.log" >&2; fail "$name: the README's commands failed"; }
  echo "$home/.local"
}

expect() {  # file-or-! path...
  local prefix=$1; shift
  for path in "$@"; do
    if [[ $path == !* ]]; then
      [[ ! -e $prefix/${path#!} ]] || fail "installed although not built: ${path#!}"
    else
      [[ -f $prefix/$path ]] || fail "not installed: $path"
    fi
  done
}

prefix=$(run_block plug-in | tail -1)
expect "$prefix" lib/onstep-mount/libOnStepMount.so lib/onstep-mount/OnStep.ui \
  '!bin/onstep-mount' '!bin/onstep-sim'
echo "plug-in alone: installed under $prefix: $(cd "$prefix" && find . -type f | sort | paste -sd ' ')"

prefix=$(run_block programs | tail -1)
expect "$prefix" bin/onstep-mount bin/onstep-sim lib/onstep-mount/libOnStepMount.so
grep -q "OnStep Mount PlugIn" "$scratch/programs.log" ||
  fail "the installed onstep-mount did not load the installed plug-in"
echo "programs: installed under $prefix: $(cd "$prefix" && find . -type f | sort | paste -sd ' ')"
echo "README build test: both blocks built and installed as the README says"
