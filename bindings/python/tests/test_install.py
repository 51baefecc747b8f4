"""pip installs the package from its sources into a virtual environment,
with the constants generated from the headers, and it runs there against
the built libraries found through KOV_LIBRARY_PATH; the wheel installs
into a plain one without the network and runs with what it carries."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import kov

HEADERS = ["pwm/include/kov_Varnel.h", "encoder/include/kov_Ostrin.h",
           "sim/include/ulvex_sim.h", "helpers/include/kov_helpers.h"]


def test_pip_install_from_the_sources(tmp_path):
    source_dir = os.environ.get("KOV_SOURCE_DIR")
    if not source_dir:
        pytest.skip("KOV_SOURCE_DIR names no source tree")
    source = Path(source_dir)
    # A copy, so the build leaves nothing in the source tree; its headers
    # come from an include folder as an install lays it out.
    package = tmp_path / "src"
    shutil.copytree(source / "bindings/python", package,
                    ignore=shutil.ignore_patterns("tests", "__pycache__"))
    include = tmp_path / "include"
    include.mkdir()
    for header in HEADERS:
        shutil.copy(source / header, include)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                    str(venv)], check=True)
    python = venv / "bin" / "python"
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                    "--no-index", "--no-deps", str(package)],
                   env={**environment, "KOV_INCLUDE_DIR": str(include)}, check=True)
    libraries = Path(kov.__file__).parent  # the build's copies of the libraries
    result = subprocess.run(
        [python, "-c", "import kov, kov._constants as c; print(kov.__file__); "
                       "print(c.VarnelStatus.ERR_LOW_COUNT.value, kov.Varnel.lib_version())"],
        env={**environment, "KOV_LIBRARY_PATH": os.pathsep.join(
            [str(libraries), str(libraries / "simulated_sdk")])}, cwd=tmp_path,
        capture_output=True, text=True, check=True)
    where, values = result.stdout.splitlines()
    assert where.startswith(str(venv))
    assert values == f"-6 {0x1005}"


def test_the_wheel_installs_offline_into_a_plain_venv_and_runs(tmp_path):
    wheel, source_dir = os.environ.get("KOV_WHEEL"), os.environ.get("KOV_SOURCE_DIR")
    if not wheel or not source_dir:
        pytest.skip("KOV_WHEEL or KOV_SOURCE_DIR not set")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "KOV_LIBRARY_PATH", "LD_LIBRARY_PATH")}
    python = venv / "bin" / "python"
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", wheel],
                   env=environment, check=True)
    result = subprocess.run([python, str(Path(source_dir) / "tests/consumers/app.py")],
                            env=environment, cwd=tmp_path, capture_output=True, text=True)
    assert result.returncode == 0 and result.stdout.endswith("all checks passed\n"), \
        result.stdout + result.stderr
