"""Builds the kov package: pure Python, with its constants generated from
the C headers of the source tree it sits in (or of KOV_INCLUDE_DIR, a
folder of installed headers)."""
import os
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
HEADERS = {
    "kov_Varnel.h": HERE.parents[1] / "pwm" / "include",
    "kov_Ostrin.h": HERE.parents[1] / "encoder" / "include",
    "ulvex_sim.h": HERE.parents[1] / "sim" / "include",
    "kov_helpers.h": HERE.parents[1] / "helpers" / "include",
}


def header_paths():
    include = os.environ.get("KOV_INCLUDE_DIR")
    paths = [Path(include) / name if include else folder / name for name, folder in HEADERS.items()]
    missing = [str(p) for p in paths if not p.is_file()]
    if missing:
        sys.exit("kov: the C headers are needed to build the package; not found: " +
                 ", ".join(missing) + " (set KOV_INCLUDE_DIR to the installed include folder)")
    return paths


class BuildWithConstants(build_py):
    def run(self):
        super().run()
        sys.path.insert(0, str(HERE))
        import gen_constants
        target = Path(self.build_lib) / "kov" / "_constants.py"
        target.write_text(gen_constants.generate(dict(zip(("pwm", "encoder", "sim", "helpers"),
                                                           header_paths()))), encoding="utf-8")


setup(cmdclass={"build_py": BuildWithConstants})
