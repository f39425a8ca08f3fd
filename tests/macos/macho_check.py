#!/usr/bin/env python3
"""Checks a universal macOS dylib as it ships, reading the Mach-O file itself.

- The file is a fat file holding exactly the slices named by --arch.
- Each slice is MH_DYLIB with LC_BUILD_VERSION platform macOS and minos --min.
- LC_ID_DYLIB is --install-name.
- The libraries it loads (LC_LOAD_DYLIB and its weak, re-export, lazy and
  upward forms) are exactly --load.
- The export trie holds exactly the --export names (hidden symbols still
  stand in the symbol table as private externals: the trie is what dyld
  binds to).
- Every undefined symbol is exported, for the slice's target, by the text
  stubs of --tbd (libSystem and the libraries it re-exports).
- Each slice named by --signed has an LC_CODE_SIGNATURE whose CodeDirectory
  covers the slice up to the signature and whose page hashes (SHA-256 per
  page) are those of the slice's bytes; any other slice that has one is
  checked the same way.

Usage: macho_check.py FILE --arch A [--arch B] --min X.Y --install-name NAME
       --load PATH... --export SYMBOL... --tbd FILE [--signed A]...
Prints what it read, then one line per failure; exits 1 when there is any.
"""

import argparse
import hashlib
import re
import struct
import sys

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF
MH_DYLIB = 6
CPU_NAMES = {0x0100000C: "arm64", 0x01000007: "x86_64", 7: "i386", 12: "arm"}
FILE_TYPES = {1: "MH_OBJECT", 2: "MH_EXECUTE", 6: "MH_DYLIB", 8: "MH_BUNDLE"}

LC_SYMTAB = 0x2
LC_LOAD_DYLIB = 0xC
LC_ID_DYLIB = 0xD
LC_CODE_SIGNATURE = 0x1D
LC_LAZY_LOAD_DYLIB = 0x20
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x80000022
LC_LOAD_WEAK_DYLIB = 0x80000018
LC_REEXPORT_DYLIB = 0x8000001F
LC_LOAD_UPWARD_DYLIB = 0x80000023
LC_BUILD_VERSION = 0x32
LC_VERSION_MIN_MACOSX = 0x24
LC_DYLD_EXPORTS_TRIE = 0x80000033
LOADS = {LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB,
         LC_LOAD_UPWARD_DYLIB}
PLATFORM_MACOS = 1
PLATFORM_NAMES = {1: "macOS", 2: "iOS", 3: "tvOS", 4: "watchOS", 6: "Mac Catalyst"}

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CS_HASHTYPE_SHA256 = 2


def version_text(packed):
    """xxxx.yy.zz nibbles, as LC_BUILD_VERSION keeps them: 0x000b0000 -> 11.0."""
    major, minor, patch = packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF
    return "%d.%d.%d" % (major, minor, patch) if patch else "%d.%d" % (major, minor)


def uleb(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def c_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("utf-8", "replace"), end + 1


def trie_names(trie):
    """Every name the export trie leads to."""
    names = []
    pending = [(0, "")]
    seen = set()
    while pending:
        offset, prefix = pending.pop()
        if offset in seen or offset >= len(trie):
            raise ValueError("export trie: a node out of bounds or reached twice")
        seen.add(offset)
        size, at = uleb(trie, offset)
        if size:
            names.append(prefix)
        at += size
        children = trie[at]
        at += 1
        for _ in range(children):
            edge, at = c_string(trie, at)
            child, at = uleb(trie, at)
            pending.append((child, prefix + edge))
    return sorted(names)


class Slice:
    def __init__(self, data, arch):
        self.data = data
        self.arch = arch
        self.file_type = None
        self.platform = None
        self.minos = None
        self.install_name = None
        self.loads = []
        self.exports = []
        self.undefined = []
        self.signature = None  # (offset, size)
        self.commands = []
        self._read()

    def _read(self):
        d = self.data
        magic, cpu, _sub, ftype, ncmds, _size, _flags, _res = struct.unpack_from("<IiiIIIII", d, 0)
        if magic != MH_MAGIC_64:
            raise ValueError("not a 64-bit Mach-O slice (magic %#x)" % magic)
        self.file_type = ftype
        at = 32
        trie = None
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<II", d, at)
            self.commands.append(cmd)
            if cmd == LC_BUILD_VERSION:
                self.platform, self.minos = struct.unpack_from("<II", d, at + 8)
            elif cmd == LC_VERSION_MIN_MACOSX:
                self.platform = PLATFORM_MACOS if self.platform is None else self.platform
            elif cmd == LC_ID_DYLIB or cmd in LOADS:
                name_at = struct.unpack_from("<I", d, at + 8)[0]
                name = c_string(d[at:at + size], name_at)[0]
                if cmd == LC_ID_DYLIB:
                    self.install_name = name
                else:
                    self.loads.append(name)
            elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
                off, length = struct.unpack_from("<II", d, at + 40)
                if length:
                    trie = d[off:off + length]
            elif cmd == LC_DYLD_EXPORTS_TRIE:
                off, length = struct.unpack_from("<II", d, at + 8)
                trie = d[off:off + length]
            elif cmd == LC_SYMTAB:
                self._symbols(*struct.unpack_from("<IIII", d, at + 8))
            elif cmd == LC_CODE_SIGNATURE:
                self.signature = struct.unpack_from("<II", d, at + 8)
            at += size
        self.exports = trie_names(trie) if trie else []

    def _symbols(self, symoff, nsyms, stroff, strsize):
        strings = self.data[stroff:stroff + strsize]
        for i in range(nsyms):
            strx, ntype, _sect, _desc, _value = struct.unpack_from("<IBBHQ", self.data, symoff + 16 * i)
            if ntype & 0xE0:
                continue  # a debugger's entry
            if ntype & 0x0E == 0 and ntype & 0x01:
                self.undefined.append(c_string(strings, strx)[0])
        self.undefined.sort()

    def signature_failures(self):
        """What is wrong with the embedded signature, or [] when it holds."""
        offset, size = self.signature
        blob = self.data[offset:offset + size]
        if len(blob) < 12:
            return ["the signature lies beyond the file"]
        magic, _length, count = struct.unpack_from(">III", blob, 0)
        if magic != CSMAGIC_EMBEDDED_SIGNATURE:
            return ["the signature is not an embedded signature (magic %#x)" % magic]
        directory = None
        for i in range(count):
            slot, at = struct.unpack_from(">II", blob, 12 + 8 * i)
            if slot == CSSLOT_CODEDIRECTORY:
                directory = blob[at:]
        if directory is None:
            return ["the signature has no CodeDirectory"]
        (magic, _length, _version, _flags, hash_offset, _ident, _special, slots, limit,
         hash_size, hash_type, _platform, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", directory, 0)
        if magic != CSMAGIC_CODEDIRECTORY:
            return ["the CodeDirectory's magic is %#x" % magic]
        if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
            return ["the CodeDirectory's hashes are not SHA-256 (type %d, %d bytes)" % (hash_type, hash_size)]
        if limit != offset:
            return ["the CodeDirectory covers %d bytes, the signature starts at %d" % (limit, offset)]
        page = 1 << page_shift if page_shift else limit
        if slots != (limit + page - 1) // page:
            return ["the CodeDirectory has %d page hashes for %d bytes in pages of %d" % (slots, limit, page)]
        failures = []
        for i in range(slots):
            stored = directory[hash_offset + 32 * i:hash_offset + 32 * (i + 1)]
            actual = hashlib.sha256(self.data[i * page:min((i + 1) * page, limit)]).digest()
            if stored != actual:
                failures.append("page %d (bytes %d to %d) does not match its hash in the CodeDirectory"
                                % (i, i * page, min((i + 1) * page, limit)))
        if not failures:
            self.signature_summary = "%d pages of %d bytes, SHA-256, all match" % (slots, page)
        return failures


def read_slices(data):
    magic, count = struct.unpack_from(">II", data, 0)
    if magic != FAT_MAGIC:
        raise ValueError("not a universal (fat) file: magic %#x" % magic)
    slices = []
    for i in range(count):
        cpu, _sub, offset, size, _align = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        slices.append(Slice(data[offset:offset + size], CPU_NAMES.get(cpu & 0xFFFFFFFF, "cpu %#x" % cpu)))
    return slices


def tbd_exports(path):
    """{target: set of symbols} from a TAPI text stub: every exports and
    reexports block of every document."""
    with open(path) as f:
        text = f.read()
    symbols = {}
    for document in text.split("--- !tapi-tbd")[1:]:
        section = None
        targets = []
        # A value in brackets may run over several lines: join them first.
        joined = re.sub(r"\[[^\]]*\]", lambda m: m.group(0).replace("\n", " "), document)
        for line in joined.splitlines():
            top = re.match(r"^(\S[^:]*):", line)
            if top:
                section = top.group(1)
                continue
            if section not in ("exports", "reexports"):
                continue
            m = re.match(r"^\s*(?:- )?\s*([a-z-]+):\s*\[(.*)\]", line)
            if not m:
                continue
            key, items = m.group(1), [s.strip().strip("'") for s in m.group(2).split(",") if s.strip()]
            if key == "targets":
                targets = items
            elif key in ("symbols", "weak-symbols", "thread-local-symbols"):
                for target in targets:
                    symbols.setdefault(target, set()).update(items)
            elif key == "objc-classes":
                for target in targets:
                    symbols.setdefault(target, set()).update(
                        "_OBJC_CLASS_$_" + c for c in items)
    return symbols


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--arch", action="append", required=True)
    ap.add_argument("--min", required=True)
    ap.add_argument("--install-name", required=True)
    ap.add_argument("--load", action="append", required=True)
    ap.add_argument("--export", action="append", required=True)
    ap.add_argument("--tbd", required=True)
    ap.add_argument("--signed", action="append", default=[])
    args = ap.parse_args()

    failures = []
    with open(args.file, "rb") as f:
        data = f.read()
    try:
        slices = read_slices(data)
    except (ValueError, struct.error) as e:
        print("macho check: %s: %s" % (args.file, e), file=sys.stderr)
        return 1
    archs = [s.arch for s in slices]
    print("slices: %s (%d bytes)" % (" ".join(archs), len(data)))
    if sorted(archs) != sorted(args.arch):
        failures.append("slices are %s, not exactly %s" % (" ".join(archs) or "none", " ".join(args.arch)))
    provided = tbd_exports(args.tbd)

    for s in slices:
        where = s.arch + " slice"
        print("%s: %s, %s, platform %s, minos %s" % (
            where, FILE_TYPES.get(s.file_type, "file type %d" % s.file_type), s.install_name,
            PLATFORM_NAMES.get(s.platform, s.platform),
            version_text(s.minos) if s.minos is not None else "none"))
        if s.file_type != MH_DYLIB:
            failures.append("%s is %s, not MH_DYLIB" % (where, FILE_TYPES.get(s.file_type, s.file_type)))
        if LC_BUILD_VERSION not in s.commands:
            failures.append("%s has no LC_BUILD_VERSION" % where)
        elif s.platform != PLATFORM_MACOS:
            failures.append("%s is built for %s, not macOS"
                            % (where, PLATFORM_NAMES.get(s.platform, "platform %s" % s.platform)))
        elif version_text(s.minos) != args.min:
            failures.append("%s has minos %s, not %s" % (where, version_text(s.minos), args.min))
        if s.install_name != args.install_name:
            failures.append("%s has LC_ID_DYLIB %s, not %s" % (where, s.install_name, args.install_name))
        print("  loads: %s" % " ".join(s.loads))
        if sorted(s.loads) != sorted(args.load):
            failures.append("%s loads %s, not exactly %s" % (where, " ".join(s.loads), " ".join(args.load)))
        print("  exports: %s" % " ".join(s.exports))
        if s.exports != sorted(args.export):
            extra = sorted(set(s.exports) - set(args.export))
            missing = sorted(set(args.export) - set(s.exports))
            failures.append("%s exports %s%s" % (
                where, ("more: " + " ".join(extra)) if extra else "",
                ("; lacks " if extra else "lacks ") + " ".join(missing) if missing else ""))
        target = s.arch + "-macos"
        unknown = [u for u in s.undefined if u not in provided.get(target, set())]
        print("  imports (%d): %s" % (len(s.undefined), " ".join(s.undefined)))
        if not provided.get(target):
            failures.append("%s: %s names nothing for %s" % (where, args.tbd, target))
        elif unknown:
            failures.append("%s needs symbols that libSystem does not export: %s" % (where, " ".join(unknown)))
        if s.signature is None:
            print("  signature: none")
            if s.arch in args.signed:
                failures.append("%s has no LC_CODE_SIGNATURE" % where)
        else:
            problems = s.signature_failures()
            print("  signature: %s" % (s.signature_summary if not problems else "BROKEN"))
            failures += ["%s signature: %s" % (where, p) for p in problems]

    for f in failures:
        print("macho check: " + f, file=sys.stderr)
    if failures:
        return 1
    print("macho check: %s: ok" % args.file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
