"""Every C entry point of the simulated backplane holds the backplane's lock.

Each function defined with ULVEX_SIM_CALL in sim/src must open with
`const BackplaneGuard guard;`; an entry added without it would let two
threads into the model at once. Prints each entry that lacks it.
"""
import pathlib
import re
import sys

ENTRY = re.compile(r"^[A-Za-z_][\w\s\*]*ULVEX_SIM_CALL\s+(\w+)\s*\([^;{]*\)\s*\{", re.M)
GUARD = "const BackplaneGuard guard;"


def main(source_dir):
    missing = []
    entries = 0
    for path in sorted(pathlib.Path(source_dir).glob("*.cpp")):
        text = path.read_text()
        for match in ENTRY.finditer(text):
            entries += 1
            body = text[match.end():].lstrip()
            if not body.startswith(GUARD):
                missing.append(f"{path.name}: {match.group(1)}")
    for entry in missing:
        print(f"entry without the backplane lock: {entry}")
    if entries == 0:
        print(f"no entries found under {source_dir}")
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
