#!/usr/bin/env python3
"""Makes the export part of a tracing proxy for one installed SDK.

Reads the export table of the SDK (a PE DLL, or an ELF shared library for the
Linux build) and writes, into OUT_DIR:

  proxy_exports.cpp  the table of the SDK's exports and the stubs' targets
  proxy_stubs.cpp    one jump stub for each export the proxy does not trace
  proxy.def          (PE) the proxy's export list: every export at the
                     ordinal it has in the SDK, by name where it has one
  proxy.map          (ELF) the version script that exports the same names

The port entries (_kov_inp, _kov_outp, and the slot-limit query: ordinal 8 in
a DLL, _kov_slot_limit in an ELF library) go to the proxy's traced functions;
every other function export to a stub that jumps to the same export of the
SDK, found in the module the proxy loads by its full path. A jump reaches a
function whatever its arguments and calling convention, but a data export
cannot be reached this way: an SDK that has one is refused, and so is one
without the port entries.

  make_proxy.py SDK OUT_DIR        exit status 0 when made, 1 when refused
  make_proxy.py --build [--cxx COMPILER] SDK OUT_DIR
                                   the same, then the proxy itself built in
                                   OUT_DIR from the sources in src/ beside
                                   this tool: UlvexSDK.dll with mingw-w64's
                                   i686-w64-mingw32-g++-posix for a DLL,
                                   libUlvexSDK.so with g++ for an ELF library
  make_proxy.py --drivers-only pe|elf OUT_DIR
                                   the port entries alone: a proxy for
                                   programs that reach the SDK only through
                                   the drivers, in front of any SDK that has
                                   them
"""

import os
import re
import struct
import subprocess
import sys

TRACED_NAMES = {"_kov_inp": "Read", "_kov_outp": "Write"}
SLOT_LIMIT_ORDINAL = 8
SLOT_LIMIT_NAME = "_kov_slot_limit"
# What an export name may be. In an ELF library it is the stub's own symbol
# in assembler and in the version script; a DLL's .def gives it quoted to a
# stub of a made-up name, so there decorated (_Foo@8) and C++ names pass too.
ELF_EXPORT_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_.]*$")
PE_EXPORT_NAME = re.compile(r'^[\x21-\x7e]+$')


class Refused(Exception):
    pass


class Export:
    def __init__(self, name, ordinal, is_data):
        self.name = name  # None: by ordinal alone
        self.ordinal = ordinal  # None on ELF
        self.is_data = is_data
        self.traced = None  # "Read", "Write", "SlotLimit" or None

    def label(self):
        return self.name if self.name is not None else "#%d" % self.ordinal


def read_pe(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe : pe + 4] != b"PE\0\0":
        raise Refused("no PE signature")
    machine, section_count, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    opt = pe + 24
    if struct.unpack_from("<H", data, opt)[0] != 0x10B or machine != 0x14C:
        raise Refused("not a 32-bit x86 DLL (PE32, i386)")
    sections = []
    for i in range(section_count):
        s = opt + opt_size + 40 * i
        vsize, vaddr, rsize, raddr = struct.unpack_from("<IIII", data, s + 8)
        flags = struct.unpack_from("<I", data, s + 36)[0]
        sections.append((vaddr, max(vsize, rsize), raddr, flags))

    def section_of(rva):
        for section in sections:
            if section[0] <= rva < section[0] + section[1]:
                return section
        raise Refused("RVA 0x%x lies in no section" % rva)

    def offset(rva):
        vaddr, _, raddr, _ = section_of(rva)
        return rva - vaddr + raddr

    def cstr(rva):
        start = offset(rva)
        return data[start : data.index(b"\0", start)].decode("ascii")

    dir_count = struct.unpack_from("<I", data, opt + 92)[0]
    if dir_count < 1:
        raise Refused("no export table")
    table_rva, table_size = struct.unpack_from("<II", data, opt + 96)
    if not table_size:
        raise Refused("no export table")
    _, base, functions, names, functions_rva, names_rva, ordinals_rva = struct.unpack_from(
        "<IIIIIII", data, offset(table_rva) + 12
    )
    named = {}
    for i in range(names):
        name = cstr(struct.unpack_from("<I", data, offset(names_rva + 4 * i))[0])
        index = struct.unpack_from("<H", data, offset(ordinals_rva + 2 * i))[0]
        named[base + index] = name
    exports = []
    for i in range(functions):
        target = struct.unpack_from("<I", data, offset(functions_rva + 4 * i))[0]
        if not target:
            continue
        ordinal = base + i
        if table_rva <= target < table_rva + table_size:
            # A forwarder: the loader resolves it to a function elsewhere.
            is_data = False
        else:
            # IMAGE_SCN_CNT_CODE or IMAGE_SCN_MEM_EXECUTE: a function.
            is_data = not section_of(target)[3] & 0x20000020
        exports.append(Export(named.get(ordinal), ordinal, is_data))
    return exports


def read_elf(data):
    if data[4] != 2 or data[5] != 1:
        raise Refused("only 64-bit little-endian ELF libraries are read")
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    dynsym = [s for s in sections if s[1] == 11]  # SHT_DYNSYM
    if not dynsym:
        raise Refused("no dynamic symbol table")
    _, _, _, _, sym_off, sym_size, link, _, _, entsize = dynsym[0]
    str_off = sections[link][4]
    exports = []
    for i in range(1, sym_size // entsize):
        st_name, st_info, _, st_shndx, _, _ = struct.unpack_from("<IBBHQQ", data, sym_off + i * entsize)
        bind, kind = st_info >> 4, st_info & 0xF
        if st_shndx in (0, 0xFFF1) or bind not in (1, 2):  # undefined, absolute; not global/weak
            continue
        name = data[str_off + st_name : data.index(b"\0", str_off + st_name)].decode("ascii")
        if name in ("_init", "_fini"):
            continue
        if kind in (2, 10):  # STT_FUNC, STT_GNU_IFUNC
            exports.append(Export(name, None, False))
        elif kind in (1, 5, 6):  # STT_OBJECT, STT_COMMON, STT_TLS
            exports.append(Export(name, None, True))
    return sorted(exports, key=lambda e: e.name)


def read_exports(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"MZ":
        return "pe", read_pe(data)
    if data[:4] == b"\x7fELF":
        return "elf", read_elf(data)
    raise Refused("neither a DLL nor an ELF library")


def classify(kind, exports):
    data = [e.label() for e in exports if e.is_data]
    if data:
        raise Refused(
            "it exports data (%s): a proxy passes calls on, and cannot stand for a variable"
            " of the SDK, so it is not made for this SDK" % ", ".join(data)
        )
    for e in exports:
        pattern = PE_EXPORT_NAME if kind == "pe" else ELF_EXPORT_NAME
        if e.name is not None and (not pattern.match(e.name) or '"' in e.name or "\\" in e.name):
            raise Refused("export name %r cannot be written as a symbol" % e.name)
        if e.name in TRACED_NAMES:
            e.traced = TRACED_NAMES[e.name]
        elif kind == "pe" and e.ordinal == SLOT_LIMIT_ORDINAL:
            e.traced = "SlotLimit"
        elif kind == "elf" and e.name == SLOT_LIMIT_NAME:
            e.traced = "SlotLimit"
    missing = set(TRACED_NAMES.values()) | {"SlotLimit"}
    missing -= {e.traced for e in exports}
    if missing:
        wanted = {"Read": "_kov_inp", "Write": "_kov_outp",
                  "SlotLimit": "ordinal 8" if kind == "pe" else SLOT_LIMIT_NAME}
        raise Refused("it lacks the port entries the drivers import: %s"
                      % ", ".join(sorted(wanted[m] for m in missing)))


TRACED_SYMBOL = {"Read": "kov_trace_inp", "Write": "kov_trace_outp",
                 "SlotLimit": "kov_trace_slot_limit"}


def stub_symbol(kind, index, export):
    # ELF: the stub is the export itself. PE: the .def names the export.
    return export.name if kind == "elf" else "kov_proxy_stub_%d" % index


def write_sources(kind, exports, sdk_name, out_dir):
    rows = []
    stubs = []
    for index, e in enumerate(exports):
        name = '"%s"' % e.name if e.name is not None else "nullptr"
        traced = "Traced::" + (e.traced or "No")
        rows.append("    {%s, %d, %s}," % (name, e.ordinal or 0, traced))
        if e.traced is None:
            stubs.append("KOV_PROXY_STUB(%d, %s)" % (index, stub_symbol(kind, index, e)))
    text = [
        "// Made by proxy/make_proxy.py from the export table of %s; do not edit." % sdk_name,
        '#include "proxy_exports.h"',
        "",
        "namespace kov::trace_proxy {",
        "",
        "const ExportEntry EXPORTS[] = {",
        *rows,
        "};",
        "const std::size_t EXPORT_COUNT = %d;" % len(exports),
        "",
        "} // namespace kov::trace_proxy",
        "",
        'extern "C" {',
        "void *kov_proxy_targets[%d];" % len(exports),
        "}",
        "",
    ]
    with open(os.path.join(out_dir, "proxy_exports.cpp"), "w", encoding="ascii") as f:
        f.write("\n".join(text))
    # A file of stubs alone: the compiler puts none of its own code or data
    # after a section switched in assembler.
    text = [
        "// Made by proxy/make_proxy.py from the export table of %s; do not edit." % sdk_name,
        '#include "proxy_exports.h"',
        "",
        *stubs,
        "",
    ]
    with open(os.path.join(out_dir, "proxy_stubs.cpp"), "w", encoding="ascii") as f:
        f.write("\n".join(text))
    if kind == "pe":
        lines = ["; Made by proxy/make_proxy.py from %s: its exports at its ordinals." % sdk_name,
                 "LIBRARY UlvexSDK.dll", "EXPORTS"]
        for index, e in enumerate(exports):
            symbol = TRACED_SYMBOL[e.traced] if e.traced else stub_symbol(kind, index, e)
            if e.name is None:
                lines.append("    %s @%d NONAME" % (symbol, e.ordinal))
            else:
                lines.append('    "%s" = %s @%d' % (e.name, symbol, e.ordinal))
        with open(os.path.join(out_dir, "proxy.def"), "w", encoding="ascii") as f:
            f.write("\n".join(lines) + "\n")
    else:
        names = ";\n        ".join(e.name for e in exports)
        with open(os.path.join(out_dir, "proxy.map"), "w", encoding="ascii") as f:
            f.write("{\n    global:\n        %s;\n    local:\n        *;\n};\n" % names)


def drivers_only(kind):
    if kind == "pe":
        return [Export("_kov_inp", 1, False), Export("_kov_outp", 2, False),
                Export(None, SLOT_LIMIT_ORDINAL, False)]
    return [Export(name, None, False) for name in ("_kov_inp", "_kov_outp", SLOT_LIMIT_NAME)]


SOURCES = ["proxy.cpp", "record.cpp", "settings.cpp", "trace_ring.cpp"]


def build(kind, out_dir, compiler):
    """Compiles the proxy made in out_dir; the compiler's exit status."""
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "src")
    platform = "win32" if kind == "pe" else "posix"
    sources = [os.path.join(src, name) for name in SOURCES + ["platform_%s.cpp" % platform,
                                                              "entry_%s.cpp" % platform]]
    sources += [os.path.join(out_dir, "proxy_exports.cpp"), os.path.join(out_dir, "proxy_stubs.cpp")]
    flags = ["-std=c++20", "-O2", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
             "-shared", "-I", src]
    # whole_line.h lies beside the sources in the archive, with the
    # simulator's own files in the source tree.
    shared = os.path.join(os.path.dirname(os.path.dirname(src)), "sim", "src", "core")
    if os.path.isdir(shared):
        flags += ["-I", shared]
    if kind == "pe":
        output = os.path.join(out_dir, "UlvexSDK.dll")
        flags += ["-static-libgcc", "-static-libstdc++", "-Wl,--no-insert-timestamp", "-s",
                  os.path.join(out_dir, "proxy.def")]
    else:
        output = os.path.join(out_dir, "libUlvexSDK.so")
        flags += ["-fPIC", "-Wl,--version-script=" + os.path.join(out_dir, "proxy.map"),
                  "-Wl,--no-undefined"]
    command = [compiler] + flags + sources + ["-o", output] + ([] if kind == "pe" else ["-ldl"])
    try:
        return subprocess.call(command)
    except OSError as error:
        sys.stderr.write("make_proxy.py: cannot run %s: %s\n" % (compiler, error))
        return 1


def main(argv):
    if len(argv) == 4 and argv[1] == "--drivers-only" and argv[2] in ("pe", "elf"):
        exports = drivers_only(argv[2])
        classify(argv[2], exports)
        os.makedirs(argv[3], exist_ok=True)
        write_sources(argv[2], exports, "the drivers' entries", argv[3])
        return 0
    args = argv[1:]
    building = bool(args) and args[0] == "--build"
    compiler = None
    if building:
        args = args[1:]
        if len(args) >= 2 and args[0] == "--cxx":
            compiler, args = args[1], args[2:]
    if len(args) != 2:
        sys.stderr.write("usage: make_proxy.py [--build [--cxx COMPILER]] SDK OUT_DIR"
                         " | --drivers-only pe|elf OUT_DIR\n")
        return 2
    sdk, out_dir = args
    try:
        kind, exports = read_exports(sdk)
        classify(kind, exports)
    except (OSError, ValueError, struct.error, IndexError) as error:
        sys.stderr.write("make_proxy.py: cannot read %s: %s\n" % (sdk, error))
        return 1
    except Refused as reason:
        sys.stderr.write("make_proxy.py: no proxy for %s: %s\n" % (sdk, reason))
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write_sources(kind, exports, os.path.basename(sdk), out_dir)
    if building:
        default = "i686-w64-mingw32-g++-posix" if kind == "pe" else "g++"
        return 0 if build(kind, out_dir, compiler or default) == 0 else 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
