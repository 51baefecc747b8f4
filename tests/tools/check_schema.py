#!/usr/bin/env python3
"""docs/kovctl-results.md against what kovctl prints: every command kovctl
lists has a section there; every JSON object and CSV header of a script of
every command has only the fields the page gives that command, of the
types it says; and every field the page gives is printed at least once
(but those it says appear only in a rare case).

    check_schema.py RESULTS_PAGE SCRIPT -- KOVCTL...
"""
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

TYPES = {
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "string": lambda v: isinstance(v, str),
    "boolean": lambda v: isinstance(v, bool),
    "array": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
}
# Front ends: they run other commands and have no result of their own.
FRONT_ENDS = {"script", "shell", "serve"}


def read_page(path):
    """{command: {field: (types, rare)}}, and the fields every result has."""
    sections, common, current = {}, {}, None
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("## Every result"):
            current = [common]
        elif line.startswith("### "):
            current = []
            for name in re.findall(r"`([^`]+)`", line):
                current.append(sections.setdefault(name, {}))
        elif line.startswith("## "):
            current = None
        elif current is not None and line.startswith("| `"):
            cells = [c.strip() for c in line.strip("|").split("|")]
            field = cells[0].strip("`")
            kinds = [t.strip() for t in cells[1].split(" or ")]
            for table in current:
                table[field] = (kinds, cells[3].lower().startswith("only"))
    return sections, common


def listed_commands(kovctl):
    """Every command kovctl's help lists, groups' and stand-alone ones."""
    overview = run(kovctl, ["--help"])
    names = []
    groups = overview.split("groups:\n", 1)[1].split("\n\n", 1)[0]
    for line in groups.splitlines():
        word = line.split()[0]
        help_text = run(kovctl, [word, "--help"])
        if "\ncommands:\n" not in help_text:
            names.append(word)
            continue
        for entry in help_text.split("\ncommands:\n", 1)[1].splitlines():
            if entry.startswith("  ") and not entry.startswith("      "):
                names.append(word + " " + entry.split()[0])
    return names


def run(kovctl, args, stdin=None):
    done = subprocess.run(kovctl + args, input=stdin, capture_output=True, text=True,
                          encoding="utf-8", check=False)
    return done.stdout


def check_value(where, field, kinds, value, faults):
    if value is None and "null" in kinds:
        return
    if not any(TYPES[k](value) for k in kinds if k in TYPES):
        faults.append(f"{where}: {field} is {value!r}, the page says {' or '.join(kinds)}")


def main():
    page, script = sys.argv[1], sys.argv[2]
    kovctl = sys.argv[sys.argv.index("--") + 1:]
    sections, common = read_page(page)
    faults = []
    for name in listed_commands(kovctl):
        if name not in sections and name not in FRONT_ENDS:
            faults.append(f"{name}: no section in the page")
    seen = {}
    with tempfile.TemporaryDirectory() as folder:
        lines = Path(script).read_text(encoding="utf-8")
        lines += f"sim vcd {Path(folder) / 'schema.vcd'}\nsim vcd-close\n"
        printed = run(kovctl, ["--json", "script", "--keep-going", "-"], lines).splitlines()
        printed += run(kovctl, ["--json", "--version"]).splitlines()
        for header in [run(kovctl, ["watch", "enc", "4", "0", "--csv", "--count", "1"]),
                       run(kovctl, ["watch", "di", "2", "--csv", "--count", "1"])]:
            command = "watch enc" if "position" in header else "watch di"
            for column in header.splitlines()[0].split(","):
                if column not in sections[command]:
                    faults.append(f"{command} --csv: column {column} is not in the page")
    for text in printed:
        result = json.loads(text)
        command = result.get("command")
        fields = sections.get(command, {})
        if command is not None and command not in sections:
            faults.append(f"{command}: printed, but no section in the page")
        for field, value in result.items():
            kinds = fields.get(field, common.get(field, (None,)))[0]
            if kinds is None:
                faults.append(f"{command}: field {field} is not in the page")
                continue
            check_value(command, field, kinds, value, faults)
            seen.setdefault(command, set()).add(field)
    for command, fields in sections.items():
        for field, (_, rare) in fields.items():
            if not rare and field not in seen.get(command, set()):
                faults.append(f"{command}: the page gives {field}, the script never printed it")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"{len(printed)} results as docs/kovctl-results.md gives them")


if __name__ == "__main__":
    main()
