#!/usr/bin/env python3
"""Writes kov/_constants.py (or, for an OUTPUT ending in .cs, the C#
binding's Constants.cs) from the C headers: the drivers' statuses and
modes, the simulator's enums and limits, the helper library's constants.

The values are read from the headers, never retyped; a test compiles the
headers and compares what the compiler makes of them with the result.

    gen_constants.py OUTPUT PWM_HEADER ENCODER_HEADER SIM_HEADER HELPERS_HEADER
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

DEFINE = re.compile(r"^#define\s+([A-Z][A-Z0-9_]*)\s+(.+?)\s*(?:/\*.*)?$", re.M)
ENUM = re.compile(r"\benum\s+([a-z_]+)\s*\{([^}]*)\}", re.S)
ENUMERATOR = re.compile(r"([A-Z][A-Z0-9_]*)\s*=\s*([^,/\s]+)")
INTEGER = re.compile(r"^(?:U?INT(?:8|16|32|64)_C)?\(?\s*(-?)\s*(0[xX][0-9A-Fa-f]+|[0-9]+)[uUlL]*\s*\)?$")
STRING = re.compile(r'^"([^"\\]*)"$')

# (class name, header key, pattern of the macro names, prefix to strip, doc)
DEFINE_GROUPS = [
    ("VarnelStatus", "pwm", r"KOV_VARNEL_(OK|ERR_[A-Z_]+)$", "KOV_VARNEL_",
     "Statuses of the PWM driver kov_Varnel."),
    ("CountMode", "pwm", r"KOV_VARNEL_COUNT_MODE_[A-Z_]+$", "KOV_VARNEL_COUNT_MODE_",
     "Count modes of a PWM channel (kov_Varnel_SetPWMCountMode)."),
    ("TriggerMode", "pwm", r"KOV_VARNEL_TRIGGER_[A-Z0-9_]+$", "KOV_VARNEL_TRIGGER_",
     "Hardware-trigger modes of a PWM channel (kov_Varnel_SetHardwareTrigChannel)."),
    ("OstrinStatus", "encoder", r"KOV_OSTRIN_(OK|ERR_[A-Z_]+)$", "KOV_OSTRIN_",
     "Statuses of the encoder driver kov_Ostrin."),
    ("EncoderMode", "encoder", r"KOV_OSTRIN_MODE_(?!NAME)[A-Z_]+$", "KOV_OSTRIN_MODE_",
     "Counting modes of an encoder axis (kov_Ostrin_SetMode)."),
    ("Library", "helpers", r"KOV_LIBRARY_[A-Z]+$", "KOV_LIBRARY_",
     "The two driver libraries, as the helper library names them."),
]

# (class name, C enum name, prefix to strip, doc)
ENUM_GROUPS = [
    ("Module", "ulvex_sim_module", "ULVEX_SIM_", "What a slot of the simulated backplane holds."),
    ("AccessKind", "ulvex_sim_access_kind", "ULVEX_SIM_", "What a traced port access was."),
    ("Signal", "ulvex_sim_signal", "ULVEX_SIM_SIGNAL_", "Which module signal a recorded change is about."),
]

# Plain constants: (Python name, header key, macro name).
PLAIN = [
    ("VARNEL_LIB_DATE_SIZE", "pwm", "KOV_VARNEL_LIB_DATE_SIZE"),
    ("OSTRIN_LIB_DATE_SIZE", "encoder", "KOV_OSTRIN_LIB_DATE_SIZE"),
    ("OSTRIN_MODE_NAME_SIZE", "encoder", "KOV_OSTRIN_MODE_NAME_SIZE"),
    ("VARNEL_CHANNEL_COUNT", "pwm", "KOV_VARNEL_CHANNEL_COUNT"),
    ("VARNEL_INPUT_COUNT", "pwm", "KOV_VARNEL_INPUT_COUNT"),
    ("OSTRIN_AXIS_COUNT", "encoder", "KOV_OSTRIN_AXIS_COUNT"),
    ("ENCODER_MODE_COUNT", "helpers", "KOV_ENCODER_MODE_COUNT"),
]
# Every macro of the helper library's header that matches, under its name
# without KOV_.
HELPERS_PLAIN = re.compile(r"KOV_ZERO_PAIR_[A-Z_]+$")
# Every integer and string macro of the simulator's header, under its name
# without ULVEX_.
SIM_PREFIX = "ULVEX_"
SIM_SKIP = re.compile(r"ULVEX_SIM_(H|CALL|API)$")


def parse(text: str) -> tuple[dict[str, int | str], dict[str, dict[str, int]]]:
    text = re.sub(r"/\*.*?\*/", lambda m: " " * len(m.group(0)) if "\n" not in m.group(0)
                  else "\n" * m.group(0).count("\n"), text, flags=re.S)
    defines: dict[str, int | str] = {}
    for name, value in DEFINE.findall(text):
        if (m := INTEGER.match(value)) is not None:
            defines[name] = int(m.group(1) + m.group(2), 0)
        elif (m := STRING.match(value)) is not None:
            defines[name] = m.group(1)
    enums: dict[str, dict[str, int]] = {}
    for enum_name, body in ENUM.findall(text):
        enums[enum_name] = {n: int(v, 0) for n, v in ENUMERATOR.findall(body)}
    return defines, enums


def collect(headers: dict[str, Path]) -> tuple[list[tuple[str, str, dict[str, int]]],
                                               list[tuple[str, int | str]]]:
    """The enums (name, doc, members) and plain constants (name, value) of
    the headers, in Python's names."""
    parsed = {key: parse(path.read_text(encoding="utf-8")) for key, path in headers.items()}
    enums = []
    for cls, key, pattern, prefix, doc in DEFINE_GROUPS:
        defines = parsed[key][0]
        members = {n[len(prefix):]: v for n, v in defines.items()
                   if re.match(pattern, n) and isinstance(v, int)}
        enums.append((cls, doc, members))
    for cls, c_enum, prefix, doc in ENUM_GROUPS:
        found = parsed["sim"][1].get(c_enum)
        if found is None:
            raise SystemExit(f"gen_constants: enum {c_enum} not found")
        enums.append((cls, doc, {n[len(prefix):]: v for n, v in found.items()}))
    for cls, _, members in enums:
        if not members:
            raise SystemExit(f"gen_constants: no values found for {cls}")
    plain: list[tuple[str, int | str]] = []
    for py_name, key, macro in PLAIN:
        value = parsed[key][0].get(macro)
        if value is None:
            raise SystemExit(f"gen_constants: {macro} not found")
        plain.append((py_name, value))
    for name, value in parsed["helpers"][0].items():
        if HELPERS_PLAIN.match(name):
            plain.append((name[len("KOV_"):], value))
    for name, value in parsed["sim"][0].items():
        if name.startswith(SIM_PREFIX) and not SIM_SKIP.match(name):
            plain.append((name[len(SIM_PREFIX):], value))
    return enums, plain


def pascal(name: str) -> str:
    """ERR_MODULE_ID -> ErrModuleId, the C# spelling."""
    return "".join(part.capitalize() for part in name.split("_"))


def generate(headers: dict[str, Path]) -> str:
    """Python: kov/_constants.py."""
    enums, plain = collect(headers)
    out = ['"""Constants of the C headers, generated by gen_constants.py: do not edit."""',
           "", "import enum"]
    for cls, doc, members in enums:
        out += ["", "", f"class {cls}(enum.IntEnum):", f'    """{doc}"""', ""]
        out += [f"    {member} = {value}" for member, value in members.items()]
    out += ["", ""]
    out += [f"{name} = {value!r}" for name, value in plain]
    return "\n".join(out) + "\n"


def generate_csharp(headers: dict[str, Path]) -> str:
    """C#: the Kov namespace's enums and Constants class."""
    enums, plain = collect(headers)
    out = ["// Constants of the C headers, generated by gen_constants.py: do not edit.",
           "namespace Kov", "{"]
    for cls, doc, members in enums:
        out += [f"    /// <summary>{doc}</summary>", f"    public enum {cls}", "    {"]
        for member, value in members.items():
            out += [f"        /// <summary>{member} ({value}) of the C headers.</summary>",
                    f"        {pascal(member)} = {value},"]
        out += ["    }", ""]
    out += ["    /// <summary>Sizes and limits of the headers.</summary>",
            "    public static class Constants", "    {"]
    for name, value in plain:
        out.append(f"        /// <summary>{name} of the C headers.</summary>")
        if isinstance(value, str):
            out.append(f'        public const string {pascal(name)} = "{value}";')
        else:
            kind = ("int" if -(2**31) <= value < 2**31 else
                    "long" if -(2**63) <= value < 2**63 else "ulong")
            out.append(f"        public const {kind} {pascal(name)} = {value};")
    out += ["    }", "}"]
    return "\n".join(out) + "\n"


def main(argv: list[str]) -> int:
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    output = Path(argv[1])
    headers = dict(zip(("pwm", "encoder", "sim", "helpers"), map(Path, argv[2:])))
    text = generate_csharp(headers) if output.suffix == ".cs" else generate(headers)
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
