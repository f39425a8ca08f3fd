#!/usr/bin/env bash
# Writes a help2man include with a COMMANDS section: every subcommand of
# PROGRAM (and their own subcommands) with its usage and its --help text,
# read from the program itself so the manual follows its commands.
#   commands.sh PROGRAM OUTPUT
set -euo pipefail
program=$1 output=$2
name=$(basename "$program")

# Names listed under "Subcommands:" in a help text.
subcommands() {
    awk '/^Subcommands:/ {on = 1; next} on && /^[^ ]/ {on = 0} on && /^  [a-z]/ {print $1}'
}

# Roff-safe text: backslashes escaped, no line taken for a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"; }

describe() {  # words of the command after the program name
    local help usage details
    help=$("$program" "$@" --help)
    usage=$(sed -n "s/^Usage: $name \(.*\)/\1/p" <<<"$help" | sed 's/\[OPTIONS\] *//; s/ *$//')
    printf '.TP\n.B %s\n' "$(roff <<<"$name $usage")"
    head -n 1 <<<"$help" | roff
    # Positionals and options (indented lines), less the help flag every
    # command has; a group of commands gets its members' entries instead.
    details=$(grep -e '^  ' <<<"$help" | grep -v -e '^ *-h,--help' || true)
    if [[ -n $details && $(subcommands <<<"$help") == "" ]]; then
        printf '.RS\n.nf\n'
        sed 's/^  //' <<<"$details" | roff
        printf '.fi\n.RE\n'
    fi
    local sub
    for sub in $(subcommands <<<"$help"); do
        describe "$@" "$sub"
    done
}

{
    echo '[COMMANDS]'
    for command in $("$program" --help | subcommands); do
        describe "$command"
    done
} >"$output.tmp"
mv "$output.tmp" "$output"
