"""check_wheel.py WHEEL TAG FILE...: the wheel is tagged TAG, holds each
FILE, the typing marker and the generated constants, and no simulated SDK
beside the drivers (only in kov/simulated_sdk/)."""
import sys
import zipfile

wheel, tag, *files = sys.argv[1:]
archive = zipfile.ZipFile(wheel)
names = set(archive.namelist())
wheel_info = next(n for n in names if n.endswith(".dist-info/WHEEL"))
problems = [f"no {n}" for n in sorted({*files, "kov/py.typed", "kov/_constants.py"} - names)]
problems += [f"{n} beside the drivers" for n in sorted(names) if n.startswith("kov/")
             and "UlvexSDK" in n and not n.startswith("kov/simulated_sdk/")]
if f"Tag: {tag}" not in archive.read(wheel_info).decode():
    problems.append(f"not tagged {tag}")
if problems:
    sys.exit(f"{wheel}: " + "; ".join(problems))
