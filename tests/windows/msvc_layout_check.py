#!/usr/bin/env python3
"""Checks that the Windows build lays out every host interface table as a host
built with Microsoft's compiler does.

Reference: clang for x86_64-pc-windows-msvc (i686-pc-windows-msvc with
--arch i686) computes the Microsoft tables and record layouts of the plain
declarations (_MSC_VER defined, as a Visual Studio host sees them).

The Windows build: mingw-w64 g++ compiles the same headers with its own
(Itanium) ABI. g++ prints the table of an abstract class without names for
its pure entries, so the tables are read twice: clang for
x86_64-w64-mingw32 or i686-w64-mingw32 (the ABI mingw-w64 g++ uses) prints every entry with its
full signature, and g++'s own dump of the same headers, with the pure
specifiers dropped (which moves no slot), must agree with it entry by entry.
g++'s class dump gives the base-subobject offsets.

Every entry of the Microsoft table must be matched, in order, by the Windows
build's table; the first slot, the scalar deleting destructor, is matched by
scalarDeletingDestructor(unsigned int). The Windows table may go on only with
its own destructor pair, which no host slot reaches.

On x86 (--arch i686) member functions have a calling convention of their
own: Microsoft's compiler passes `this` in ECX and the callee pops the
arguments (thiscall). Every table entry is then also checked for it, by each
compiler: a class overriding every entry with an explicit thiscall attribute
must compile, and the same class with cdecl instead must be refused once per
entry (both compilers refuse an override whose convention differs from the
function it overrides).

Usage: msvc_layout_check.py --root REPO [--arch x86_64|i686] [--header FILE ...] [--gxx G++]
Exits 1 naming interface, table and slot on the first difference of each
table, after checking all of them.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SCALAR_DELETING = "<scalar deleting destructor>"


def run(cmd, **kw):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    if proc.returncode != 0:
        sys.stderr.write(proc.stdout)
        sys.exit("layout check: command failed: " + " ".join(cmd))
    return proc.stdout


def interfaces_in(headers):
    names = []
    for header in headers:
        with open(header) as f:
            for line in f:
                m = re.match(r"^class (\w+)\b[^;]*$", line)
                if m:
                    names.append(m.group(1))
    return names


def probe_source(headers, names):
    """Each class's table and layout are computed only where an object of it
    is built: a derived constructor per interface makes clang lay them out."""
    lines = ['#include "%s"' % h for h in headers]
    for n in names:
        lines.append("struct LayoutProbe_%s : %s { LayoutProbe_%s(); };" % (n, n, n))
        lines.append("LayoutProbe_%s::LayoutProbe_%s() {}" % (n, n))
    return "\n".join(lines) + "\n"


def function_key(text):
    """'int SerXInterface::open(const char *) [pure]' -> 'int open(const char *)':
    the class that declared the final overrider is no part of the ABI."""
    text = re.sub(r"\s*\[pure\]$", "", text.strip())
    m = re.match(r"^(.*?)((?:\w+::)+)(~?\w+)\((.*)$", text)
    if not m:
        return text
    return m.group(1) + m.group(3) + "(" + m.group(4)


def qualified_name(text):
    """'int LinkInterface::isLinked() const' -> 'LinkInterface::isLinked'."""
    m = re.search(r"((?:\w+::)+~?\w+)\(", text)
    return m.group(1) if m else text.strip()


def clang_dump(root, freestanding, target, tu):
    return run(["clang++", "-target", target, "-std=c++17", "-ffreestanding", "-nostdinc++",
                "-isystem", freestanding, "-I", root, "-fno-rtti", "-S", "-emit-llvm",
                "-o", os.devnull, "-Xclang", "-fdump-vtable-layouts",
                "-Xclang", "-fdump-record-layouts", tu])


def blocks(dump, title):
    """Yields (title line, rows) of every block whose first line matches."""
    lines = dump.splitlines()
    i = 0
    while i < len(lines):
        if re.match(title, lines[i]):
            start = i
            i += 1
            rows = []
            while i < len(lines) and lines[i].strip():
                rows.append(lines[i])
                i += 1
            yield lines[start], rows
        i += 1


def microsoft_tables(dump, names):
    """{(class, owner of the table pointer): [entry keys]}"""
    tables = {}
    for head, rows in blocks(dump, r"^VFTable for '"):
        path = re.findall(r"'(\w+)'", head)
        cls, owner = path[-1], path[0]
        if cls not in names or len(path) > 2:
            continue
        entries = []
        for row in rows:
            m = re.match(r"^\s*\d+ \| (.*)$", row)
            if not m or m.group(1).endswith(" RTTI"):
                continue
            text = m.group(1)
            entries.append(SCALAR_DELETING if text.endswith("[scalar deleting]") else function_key(text))
        tables[(cls, owner)] = entries
    return tables


def itanium_tables(dump, names):
    """({(class, offset of the table pointer): [entry keys]},
    {class: [every row, for g++]},
    {class: [every function entry's key, destructors aside, once each]})"""
    tables, flat, methods = {}, {}, {}
    for head, rows in blocks(dump, r"^Vtable for '"):
        cls = re.match(r"^Vtable for '(\w+)'", head).group(1)
        if cls not in names:
            continue
        flat[cls] = []
        methods[cls] = []
        owner, entries = None, None
        for row in rows:
            m = re.match(r"^\s*-- \((\w+), (\d+)\) vtable address --", row)
            if m:
                if owner is None:
                    owner = int(m.group(2))
                    tables[(cls, owner)] = entries
                continue
            m = re.match(r"^\s*\d+ \| (.*)$", row)
            if not m:
                continue
            text = m.group(1)
            offset = re.match(r"^offset_to_top \((-?\d+)\)$", text)
            if offset:
                flat[cls].append("offset_to_top " + offset.group(1))
                owner, entries = None, []
                continue
            if text.endswith(" RTTI"):
                flat[cls].append("RTTI")
                continue
            flat[cls].append(qualified_name(text))
            if not (text.endswith("[complete]") or text.endswith("[deleting]")):
                key = function_key(text)
                if key not in methods[cls]:
                    methods[cls].append(key)
            if "scalarDeletingDestructor(unsigned int)" in text:
                entries.append(SCALAR_DELETING)
            elif text.endswith("[complete]") or text.endswith("[deleting]"):
                entries.append("~ " + text.split()[-1])
            else:
                entries.append(function_key(text))
    return tables, flat, methods


def convention_probe(headers, methods, convention):
    """A class per interface overriding each of its table entries with an
    explicit calling convention."""
    lines = ['#include "%s"' % h for h in headers]
    for cls, keys in sorted(methods.items()):
        lines.append("struct ConventionProbe_%s : %s {" % (cls, cls))
        for key in keys:
            m = re.match(r"^(.*?)(\w+)\((.*)$", key)
            lines.append("    %s __attribute__((%s)) %s(%s override;"
                         % (m.group(1).strip(), convention, m.group(2), m.group(3)))
        lines.append("};")
    return "\n".join(lines) + "\n"


def convention_failures(compilers, root, headers, methods, work):
    """Each compiler must take the thiscall overrides and refuse every cdecl one."""
    expected = sum(len(keys) for keys in methods.values())
    failures = []
    for label, command, refusal in compilers:
        for convention in ("thiscall", "cdecl"):
            tu = os.path.join(work, "convention_%s.cpp" % convention)
            with open(tu, "w") as f:
                f.write(convention_probe(headers, methods, convention))
            proc = subprocess.run(command + ["-std=c++17", "-fsyntax-only", "-I", root, tu],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            refused = len(re.findall(refusal, proc.stdout))
            if convention == "thiscall" and proc.returncode != 0:
                failures.append("%s: a member function is not thiscall:\n%s" % (label, proc.stdout))
            if convention == "cdecl" and refused != expected:
                failures.append("%s refused %d of the %d cdecl overrides:\n%s"
                                % (label, refused, expected, proc.stdout[-4000:]))
        if not any(f.startswith(label) for f in failures):
            print("%-66s %d entries thiscall" % (label, expected))
    return failures


def gxx_tables(gxx, root, headers, names, work):
    """g++'s own table of each class (qualified names) and base offsets, from
    a copy of the headers without pure specifiers."""
    copy = os.path.join(work, "unpure")
    for header in headers:
        rel = os.path.relpath(header, root)
        target = os.path.join(copy, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(header) as f:
            text = f.read()
        with open(target, "w") as f:
            f.write(re.sub(r"\)( const)?( override)?\s*=\s*0;", r")\1\2;", text))
    for other in glob.glob(os.path.join(root, "host", "*.h")):
        target = os.path.join(copy, "host", os.path.basename(other))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target):
            shutil.copy(other, target)
    tu = os.path.join(work, "probe_gxx.cpp")
    with open(tu, "w") as f:
        f.write(probe_source([os.path.relpath(h, root) for h in headers], names))
    dump_file = os.path.join(work, "probe.class")
    run([gxx, "-std=c++17", "-fsyntax-only", "-fdump-lang-class=" + dump_file, "-I", copy, tu])
    with open(dump_file) as f:
        dump = f.read()
    mangled = set(re.findall(r"::(_Z\w+)", dump))
    filt = shutil.which(gxx.replace("g++-posix", "c++filt").replace("g++", "c++filt")) or "c++filt"
    demangled = dict(zip(sorted(mangled),
                         run([filt, "--no-strip-underscore"],
                             input="\n".join(sorted(mangled)) + "\n").splitlines()))
    tables, offsets = {}, {}
    lines = dump.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"^Vtable for (\w+)$", line)
        if m and m.group(1) in names:
            rows = []
            for row in lines[i + 2:]:
                e = re.match(r"^\d+\s+(.*)$", row)
                if not e:
                    break
                text = e.group(1).replace("(int (*)(...))", "")
                if text.startswith("(& _ZTI"):
                    rows.append("RTTI")
                elif re.match(r"^-?\d+$", text):
                    rows.append("offset_to_top " + text)
                else:
                    t = re.match(r"^\w+::(_Z\w+)$", text)
                    if t:
                        text = demangled[t.group(1)].replace("non-virtual thunk to ", "")
                    rows.append(qualified_name(text))
            tables[m.group(1)] = rows
        m = re.match(r"^Class (\w+)$", line)
        if m and m.group(1) in names:
            bases = []
            for row in lines[i + 3:]:
                b = re.match(r"^(\s*)(\w+) \(0x[0-9a-fx]+\) (\d+)", row)
                if b:
                    bases.append((b.group(2), int(b.group(3))))
                elif not row.strip():
                    break
            size = re.search(r"size=(\d+)", lines[i + 1]).group(1)
            offsets[m.group(1)] = (int(size), sorted(bases[1:]))
    return tables, offsets


def microsoft_offsets(dump, names, table_pointers):
    """{class: (size, [(base, offset)])}; fills {class: {owner: offset}}."""
    offsets = {}
    for _, rows in blocks(dump, r"^\*\*\* Dumping AST Record Layout"):
        top = re.match(r"^\s*0 \| (?:class|struct) (\w+)$", rows[0]) if rows else None
        if not top or top.group(1) not in names:
            continue
        bases, pointers = [], {}
        for row in rows[1:]:
            b = re.match(r"^\s*(\d+) \|\s+(?:class|struct) (\w+) \((?:primary )?base\)$", row)
            if b:
                bases.append((b.group(2), int(b.group(1))))
            p = re.match(r"^\s*(\d+) \|\s+\((\w+) vftable pointer\)$", row)
            if p:
                pointers[p.group(2)] = int(p.group(1))
        size = re.search(r"sizeof=(\d+)", "\n".join(rows)).group(1)
        offsets[top.group(1)] = (int(size), sorted(bases))
        table_pointers[top.group(1)] = pointers
    return offsets


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--header", action="append", help="declarations to check (default: host/*.h)")
    ap.add_argument("--arch", choices=["x86_64", "i686"], default="x86_64")
    ap.add_argument("--gxx", help="the Windows build's g++ (default: mingw-w64 g++ for --arch)")
    args = ap.parse_args()
    arch = args.arch
    gxx_command = args.gxx or arch + "-w64-mingw32-g++-posix"
    root = os.path.abspath(args.root)
    headers = [os.path.abspath(h) for h in (args.header or sorted(glob.glob(os.path.join(root, "host", "*.h"))))]
    names = interfaces_in(headers)
    freestanding = os.path.join(root, "tests", "windows", "freestanding")
    failures = []

    with tempfile.TemporaryDirectory() as work:
        tu = os.path.join(work, "probe.cpp")
        with open(tu, "w") as f:
            f.write(probe_source(headers, names))
        msvc_dump = clang_dump(root, freestanding, arch + "-pc-windows-msvc", tu)
        mingw_dump = clang_dump(root, freestanding, arch + "-w64-mingw32", tu)
        # For the record only: the tables of the Linux and macOS build.
        linux, _, _ = itanium_tables(clang_dump(root, freestanding, arch + "-linux-gnu", tu), names)
        reference = microsoft_tables(msvc_dump, names)
        windows, windows_flat, methods = itanium_tables(mingw_dump, names)
        gxx, gxx_offsets = gxx_tables(gxx_command, root, headers, names, work)
        if arch == "i686":
            failures += convention_failures(
                [("g++ (" + gxx_command + ")", [gxx_command],
                  r"conflicting type attributes specified for"),
                 ],
                root, headers, {c: k for c, k in methods.items() if k}, work)
        if arch == "i686":
            # Microsoft's compiler has its own scalar deleting destructor
            # where the Windows build declares an ordinary operation.
            own = {c: [k for k in keys if "scalarDeletingDestructor" not in k]
                   for c, keys in methods.items()}
            failures += convention_failures(
                [("clang for i686-pc-windows-msvc (the host's side)",
                  ["clang++", "-target", "i686-pc-windows-msvc", "-ffreestanding", "-nostdinc++",
                   "-isystem", freestanding, "-ferror-limit=0"],
                  r"different calling convention attributes")],
                root, headers, {c: k for c, k in own.items() if k}, work)
        pointers = {}
        reference_offsets = microsoft_offsets(msvc_dump, names, pointers)
        # Name the Windows tables as Microsoft's are: by the class that owns
        # the table pointer at that offset.
        named = {}
        for (cls, offset), entries in windows.items():
            owners = [o for o, at in pointers.get(cls, {}).items() if at == offset]
            named[(cls, owners[0] if owners else "offset %d" % offset)] = entries
        windows = named
        itanium = {}
        for (cls, offset), entries in linux.items():
            owners = [o for o, at in pointers.get(cls, {}).items() if at == offset]
            itanium[(cls, owners[0] if owners else "offset %d" % offset)] = entries

    # The clang reading of the Windows tables must be g++'s own.
    for cls in names:
        if cls not in windows_flat and cls not in gxx:
            continue  # no table at all, under either ABI: checked below
        a, b = windows_flat.get(cls, []), gxx.get(cls, [])
        for i in range(max(len(a), len(b))):
            x = a[i] if i < len(a) else "(none)"
            y = b[i] if i < len(b) else "(none)"
            if x != y:
                failures.append("%s: entry %d of the mingw table: clang reads %s, g++ has %s"
                                % (cls, i, x, y))
                break

    for cls in names:
        ours = sorted(k for k in windows if k[0] == cls)
        theirs = sorted(k for k in reference if k[0] == cls)
        if ours != theirs:
            failures.append("%s: tables for %s under Microsoft's ABI, for %s in the Windows build"
                            % (cls, [k[1] for k in theirs], [k[1] for k in ours]))
            continue
        for key in theirs:
            want, have = reference[key], windows[key]
            where = cls if key[1] == cls else "%s (table of its base %s)" % (cls, key[1])
            for slot, expected in enumerate(want):
                got = have[slot] if slot < len(have) else "(none)"
                if got != expected:
                    failures.append("%s slot %d: Microsoft ABI has %s, the Windows build has %s"
                                    % (where, slot, expected, got))
                    break
            else:
                rest = have[len(want):]
                if rest not in ([], ["~ [complete]", "~ [deleting]"]):
                    failures.append("%s slot %d: the Windows build has %s beyond the Microsoft table"
                                    % (where, len(want), rest[0]))
                    continue
                print("%-66s Microsoft %2d = Windows build %2d (+%d own) | Itanium %2d"
                      % (where, len(want), len(want), len(rest), len(itanium.get(key, []))))
        if cls not in reference_offsets or cls not in gxx_offsets:
            failures.append("%s: no record layout" % cls)
        elif reference_offsets[cls] != gxx_offsets[cls]:
            failures.append("%s: size and base offsets %s under Microsoft's ABI, %s in the Windows build"
                            % (cls, reference_offsets[cls], gxx_offsets[cls]))

    for f in failures:
        print("layout check: " + f, file=sys.stderr)
    if failures:
        return 1
    print("layout check: %d interfaces, every table as the Microsoft %s ABI lays it out"
          % (len(names), "x64" if arch == "x86_64" else "x86"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
