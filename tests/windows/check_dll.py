#!/usr/bin/env python3
"""Checks a built DLL's export table, import table and version resource.

Reads the PE file itself (no binutils), so it checks the linker's work
rather than repeating it. Every difference from what is expected is listed;
the exit status is 1 if there is any.

  check_dll.py FILE [--def FILE] [--alphabetical] [--names N1,N2,...]
               [--imports DLL[=ENTRY,ENTRY,#ORDINAL]]... [--absent DLL=ENTRY,...]...
               [--file-version A.B.C.D --string KEY=VALUE ...]

--def          the DLL's export list (without it, FILE must be a program,
               whose exports are not checked). The DLL must export exactly its
               entries: by name at the ordinal the .def gives (any free one
               where it gives none), by ordinal alone where it says NONAME.
--alphabetical the .def must number its entries from 1 in the ASCII order of
               their names.
--names        the exported names the .def must list, in any order.
--imports      a DLL that must be imported. With '=', exactly these entries
               are imported from it (#N: by ordinal N, without a name);
               without, any. No DLL may be imported that is not named.
--absent       DLL=ENTRY,ENTRY: entries that must not be imported from DLL
               (those an older Windows lacks).
--file-version FILEVERSION and PRODUCTVERSION of the version resource.
--string       a string of the version resource; all of them must be named.
"""

import argparse
import struct
import sys


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe : pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, _, _, opt_size, self.characteristics) = struct.unpack_from(
            "<HHIIIHH", self.data, pe + 4
        )
        opt = pe + 24
        self.magic = struct.unpack_from("<H", self.data, opt)[0]
        if self.magic != 0x10B:
            raise ValueError("not PE32 (optional header magic 0x%x)" % self.magic)
        dir_count = struct.unpack_from("<I", self.data, opt + 92)[0]
        self.dirs = [
            struct.unpack_from("<II", self.data, opt + 96 + 8 * i) for i in range(dir_count)
        ]
        self.sections = []
        for i in range(sections):
            s = opt + opt_size + 40 * i
            vsize, vaddr, rsize, raddr = struct.unpack_from("<IIII", self.data, s + 8)
            self.sections.append((vaddr, max(vsize, rsize), raddr))

    def offset(self, rva):
        for vaddr, size, raddr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise ValueError("RVA 0x%x lies in no section" % rva)

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def cstr(self, rva):
        start = self.offset(rva)
        return self.data[start : self.data.index(b"\0", start)].decode("ascii")

    def directory(self, index):
        return self.dirs[index] if index < len(self.dirs) else (0, 0)

    def exports(self):
        """(dll name, {ordinal: rva}, {name: ordinal})"""
        rva, size = self.directory(0)
        if not size:
            return None, {}, {}
        name_rva, base, functions, names, functions_rva, names_rva, ordinals_rva = (
            struct.unpack_from("<IIIIIII", self.data, self.offset(rva) + 12)
        )
        by_ordinal = {}
        for i in range(functions):
            target = self.u32(functions_rva + 4 * i)
            if target:
                by_ordinal[base + i] = target
        by_name = {}
        for i in range(names):
            name = self.cstr(self.u32(names_rva + 4 * i))
            by_name[name] = base + self.u16(ordinals_rva + 2 * i)
        return self.cstr(name_rva), by_ordinal, by_name

    def imports(self):
        """[(dll name, [entry name or '#ordinal'])] in table order"""
        rva, size = self.directory(1)
        result = []
        while size:
            lookup, _, _, name_rva, thunks = struct.unpack_from(
                "<IIIII", self.data, self.offset(rva)
            )
            if not name_rva:
                break
            entries = []
            thunk = lookup or thunks
            while True:
                value = self.u32(thunk)
                if not value:
                    break
                if value & 0x80000000:
                    entries.append("#%d" % (value & 0xFFFF))
                else:
                    entries.append(self.cstr(value + 2))
                thunk += 4
            result.append((self.cstr(name_rva), entries))
            rva += 20
        return result

    def delay_imports(self):
        return self.directory(13)[1] != 0

    def version_info(self):
        """(file version, product version, {string: value}) or None"""
        root, size = self.directory(2)
        if not size:
            return None
        leaf = self.resource_leaf(root, [16, None, None])  # RT_VERSION, any id, any language
        if leaf is None:
            return None
        data_rva, data_size = struct.unpack_from("<II", self.data, self.offset(leaf))
        start = self.offset(data_rva)
        return parse_version_block(self.data[start : start + data_size])

    def resource_leaf(self, root, path, directory=None):
        directory = root if directory is None else directory
        named, ids = struct.unpack_from("<HH", self.data, self.offset(directory) + 12)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", self.data, self.offset(directory) + 16 + 8 * i)
            if path[0] is not None and ident != path[0]:
                continue
            if target & 0x80000000:
                if len(path) > 1:
                    found = self.resource_leaf(root, path[1:], root + (target & 0x7FFFFFFF))
                    if found is not None:
                        return found
            elif len(path) == 1:
                return root + target
        return None


def parse_version_block(data):
    def block(pos):
        length, value_length, kind = struct.unpack_from("<HHH", data, pos)
        end = pos + length
        key_start = pos + 6
        key_end = key_start
        while data[key_end : key_end + 2] != b"\0\0":
            key_end += 2
        key = data[key_start:key_end].decode("utf-16-le")
        value_pos = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = data[value_pos : value_pos + value_size]
        children = []
        child = (value_pos + value_size + 3) & ~3
        while child + 6 <= end:
            child_block = block(child)
            if child_block[3] == 0:
                raise ValueError("malformed version resource")
            children.append(child_block)
            child = (child + child_block[3] + 3) & ~3
        return key, kind, value, length, children

    key, _, fixed, _, children = block(0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise ValueError("malformed version resource")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("version resource without VS_FIXEDFILEINFO")

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for child_key, _, _, _, tables in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, _, entries in tables:
            for name, _, value, _, _ in entries:
                text = value.decode("utf-16-le")
                strings[name] = text.split("\0", 1)[0]
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), strings


def read_def(path):
    """(library, [(name, ordinal or None, noname)])"""
    library = None
    entries = []
    in_exports = False
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split(";", 1)[0].split()
            if not words:
                continue
            if words[0] == "LIBRARY":
                library = words[1].strip('"')
            elif words[0] == "EXPORTS":
                in_exports = True
            elif in_exports:
                ordinal = None
                noname = False
                # NAME = INTERNAL: exported as NAME, which may be quoted.
                rest = words[3:] if len(words) >= 3 and words[1] == "=" else words[1:]
                words[0] = words[0].strip('"')
                for word in rest:
                    if word.startswith("@"):
                        ordinal = int(word[1:])
                    elif word == "NONAME":
                        noname = True
                    else:
                        raise ValueError("%s: cannot read '%s'" % (path, line.strip()))
                entries.append((words[0], ordinal, noname))
    return library, entries


def check_def(def_entries, alphabetical, names, fail):
    listed = [name for name, _, _ in def_entries]
    if len(set(listed)) != len(listed):
        fail(".def lists a name twice")
    if names is not None and sorted(listed) != sorted(names):
        for name in sorted(set(names) - set(listed)):
            fail(".def lacks %s" % name)
        for name in sorted(set(listed) - set(names)):
            fail(".def lists %s, which is not an export of this library" % name)
    if alphabetical:
        expected = {name: i + 1 for i, name in enumerate(sorted(listed))}
        for name, ordinal, noname in def_entries:
            if ordinal != expected[name] or noname:
                fail(".def gives %s %s, expected @%d by name" % (
                    name, "@%s" % ordinal if ordinal else "no ordinal", expected[name]))


def check_exports(pe, library, def_entries, fail):
    dll_name, by_ordinal, by_name = pe.exports()
    if dll_name != library:
        fail("export directory names %r, expected %r" % (dll_name, library))
    named = {name: ordinal for name, ordinal, noname in def_entries if not noname}
    for name, ordinal in sorted(named.items()):
        if name not in by_name:
            fail("%s is not exported by name" % name)
        elif ordinal is not None and by_name[name] != ordinal:
            fail("%s is exported at ordinal %d, expected %d" % (name, by_name[name], ordinal))
    for name in sorted(set(by_name) - set(named)):
        fail("%s is exported by name at ordinal %d but the .def does not list it" % (
            name, by_name[name]))
    nameless = {ordinal for _, ordinal, noname in def_entries if noname}
    for ordinal in sorted(nameless):
        if ordinal not in by_ordinal:
            fail("nothing is exported at ordinal %d" % ordinal)
        elif ordinal in by_name.values():
            fail("ordinal %d has a name, expected none" % ordinal)
    unlisted = set(by_ordinal) - set(by_name.values()) - nameless
    for ordinal in sorted(unlisted):
        fail("ordinal %d is exported without a name but the .def does not list it" % ordinal)


def check_imports(pe, expected, fail):
    actual = pe.imports()
    actual_dlls = [dll for dll, _ in actual]
    for dll in sorted(set(actual_dlls) - set(expected)):
        fail("imports %s, which is not allowed" % dll)
    for dll, entries in sorted(expected.items()):
        if dll not in actual_dlls:
            fail("does not import %s" % dll)
            continue
        if entries is None:
            continue
        got = [e for d, es in actual if d == dll for e in es]
        if sorted(got) != sorted(entries):
            fail("imports %s from %s, expected %s" % (", ".join(got), dll, ", ".join(entries)))
    if pe.delay_imports():
        fail("has delay-load imports")


def check_version(pe, file_version, strings, fail):
    info = pe.version_info()
    if info is None:
        fail("has no version resource")
        return
    fixed_file, fixed_product, actual = info
    if fixed_file != file_version:
        fail("FILEVERSION is %s, expected %s" % (fixed_file, file_version))
    if fixed_product != file_version:
        fail("PRODUCTVERSION is %s, expected %s" % (fixed_product, file_version))
    for key in sorted(set(actual) | set(strings)):
        if actual.get(key) != strings.get(key):
            fail("version string %s is %r, expected %r" % (key, actual.get(key), strings.get(key)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dll")
    parser.add_argument("--def", dest="def_file")
    parser.add_argument("--alphabetical", action="store_true")
    parser.add_argument("--names")
    parser.add_argument("--imports", action="append", default=[])
    parser.add_argument("--absent", action="append", default=[])
    parser.add_argument("--file-version")
    parser.add_argument("--string", action="append", default=[])
    args = parser.parse_args()

    failures = []

    def fail(message):
        failures.append(message)
        print("%s: %s" % (args.dll, message))

    pe = PeFile(args.dll)
    if pe.machine != 0x14C:
        fail("machine 0x%x, expected i386 (0x14c)" % pe.machine)
    if bool(pe.characteristics & 0x2000) != bool(args.def_file):
        fail("not a DLL" if args.def_file else "a DLL, expected a program")

    if args.def_file:
        library, def_entries = read_def(args.def_file)
        names = args.names.split(",") if args.names else None
        check_def(def_entries, args.alphabetical, names, fail)
        check_exports(pe, library, def_entries, fail)

    expected_imports = {}
    for spec in args.imports:
        dll, _, entries = spec.partition("=")
        expected_imports[dll] = entries.split(",") if entries else None
    check_imports(pe, expected_imports, fail)
    for spec in args.absent:
        dll, _, entries = spec.partition("=")
        imported = {e for d, es in pe.imports() if d.lower() == dll.lower() for e in es}
        for entry in sorted(imported & set(entries.split(","))):
            fail("imports %s from %s, which the platform lacks" % (entry, dll))

    if args.file_version:
        strings = dict(s.split("=", 1) for s in args.string)
        check_version(pe, args.file_version, strings, fail)

    _, by_ordinal, by_name = pe.exports()
    print("%s: %d exports (%d by name), imports from %s: %s" % (
        args.dll, len(by_ordinal), len(by_name), ", ".join(d for d, _ in pe.imports()),
        "%d difference(s)" % len(failures) if failures else "as expected"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
