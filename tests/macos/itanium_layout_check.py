#!/usr/bin/env python3
"""Checks that the macOS build lays out every host interface table as a host
built for macOS does, and as the Linux build does.

The host on macOS is built by Apple's clang, by the Itanium C++ ABI, with the
plain declarations (no Microsoft first slot). For each Apple target:
- the host's side: clang for arm64-apple-macos11 or x86_64-apple-macos11
  on the declarations alone;
- the macOS build: zig c++ for the same target, with the headers it builds
  the plug-in with (Zig's libc++ and macOS headers);
- the Linux build: clang for aarch64-linux-gnu or x86_64-linux-gnu.
Every table must hold the same entries in the same order in all three, and
every class must have the same size and base offsets.

Usage: itanium_layout_check.py --root REPO --zig ZIG [--arch arm64|x86_64]... [--header FILE ...]
Exits 1 naming interface, table and slot of each difference.
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import msvc_layout_check as layout  # noqa: E402  (the shared readers of clang's dumps)

TARGETS = {
    # arch: (clang's Apple target, Zig's target, the Linux target of the same machine)
    "arm64": ("arm64-apple-macos11", "aarch64-macos.11.0", "aarch64-linux-gnu"),
    "x86_64": ("x86_64-apple-macos11", "x86_64-macos.11.0", "x86_64-linux-gnu"),
}


def zig_dump(zig, root, target, tu, work):
    """The macOS build's compiler on the same declarations: its dump is printed
    as it compiles an object."""
    proc = subprocess.run([zig, "c++", "-target", target, "-std=c++17", "-I", root, "-fno-rtti",
                           "-c", "-o", os.path.join(work, "probe.o"),
                           "-Xclang", "-fdump-vtable-layouts", "-Xclang", "-fdump-record-layouts", tu],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stdout)
        sys.exit("layout check: zig c++ for %s failed" % target)
    return proc.stdout


def tables_and_records(dump, names):
    """Tables with each entry's types named without their interface's scope:
    clang 14 writes a nested type as SerXInterface::Parity, Zig's clang 19
    as Parity."""
    tables, _, _ = layout.itanium_tables(dump, names)
    scopes = re.compile(r"\b(?:%s)::" % "|".join(map(re.escape, names))) if names else None
    if scopes:
        tables = {key: [scopes.sub("", e) for e in entries] for key, entries in tables.items()}
    records = layout.microsoft_offsets(dump, names, {})
    return tables, records


def compare(names, reference, other, what_ref, what_other):
    failures = []
    ref_tables, ref_records = reference
    tables, records = other
    for cls in names:
        ours = sorted(k for k in tables if k[0] == cls)
        theirs = sorted(k for k in ref_tables if k[0] == cls)
        if ours != theirs:
            failures.append("%s: tables at offsets %s for %s, %s for %s"
                            % (cls, [k[1] for k in theirs], what_ref, [k[1] for k in ours], what_other))
            continue
        for key in theirs:
            want, have = ref_tables[key], tables[key]
            where = cls if key[1] == 0 else "%s (table at offset %d)" % (cls, key[1])
            for slot in range(max(len(want), len(have))):
                a = want[slot] if slot < len(want) else "(none)"
                b = have[slot] if slot < len(have) else "(none)"
                if a != b:
                    failures.append("%s slot %d: %s has %s, %s has %s"
                                    % (where, slot, what_ref, a, what_other, b))
                    break
        if ref_records.get(cls) != records.get(cls):
            failures.append("%s: size and base offsets %s for %s, %s for %s"
                            % (cls, ref_records.get(cls), what_ref, records.get(cls), what_other))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--zig", required=True)
    ap.add_argument("--arch", action="append", choices=sorted(TARGETS))
    ap.add_argument("--header", action="append", help="declarations to check (default: host/*.h)")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    headers = [os.path.abspath(h) for h in (args.header or sorted(glob.glob(os.path.join(root, "host", "*.h"))))]
    names = layout.interfaces_in(headers)
    freestanding = os.path.join(root, "tests", "windows", "freestanding")
    failures = []

    with tempfile.TemporaryDirectory() as work:
        tu = os.path.join(work, "probe.cpp")
        with open(tu, "w") as f:
            f.write(layout.probe_source(headers, names))
        for arch in args.arch or sorted(TARGETS):
            apple, zig_target, linux = TARGETS[arch]
            host = tables_and_records(layout.clang_dump(root, freestanding, apple, tu), names)
            build = tables_and_records(zig_dump(args.zig, root, zig_target, tu, work), names)
            on_linux = tables_and_records(layout.clang_dump(root, freestanding, linux, tu), names)
            missing = [n for n in names if n not in host[1]]
            failures += ["%s: no record layout for %s" % (n, apple) for n in missing]
            found = compare(names, host, build, "the host (clang for %s)" % apple,
                            "the macOS build (zig c++ for %s)" % zig_target)
            found += compare(names, host, on_linux, "macOS (%s)" % apple, "Linux (%s)" % linux)
            failures += found
            if not found and not missing:
                for cls in names:
                    entries = sum(len(e) for k, e in host[0].items() if k[0] == cls)
                    print("%-40s %-22s %2d entries, size %d, as on Linux"
                          % (cls, apple, entries, host[1][cls][0]))

    for f in failures:
        print("layout check: " + f, file=sys.stderr)
    if failures:
        return 1
    print("layout check: %d interfaces, every table as the macOS host and the Linux build lay it out"
          % len(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
