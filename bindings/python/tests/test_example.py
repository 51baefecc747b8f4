"""The example of docs/python.md is the example program, and it runs as
written, printing what the page says and drawing its pictures; the .NET
guide shows its example program as it is (the dotnet_example test runs
it)."""
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest


def test_the_docs_example_runs_as_written(tmp_path):
    source_dir = os.environ.get("KOV_SOURCE_DIR")
    if not source_dir:
        pytest.skip("KOV_SOURCE_DIR names no source tree")
    pytest.importorskip("matplotlib")
    source = Path(source_dir)
    page = (source / "docs/python.md").read_text(encoding="utf-8")
    program = source / "bindings/python/examples/kov_demo.py"
    block = re.search(r"```python\n(.*?)```", page, re.S).group(1)
    assert block == program.read_text(encoding="utf-8")

    result = subprocess.run([sys.executable, str(program)], cwd=tmp_path, capture_output=True,
                            text=True, check=True)
    printed = re.search(r"It prints:\n\n((?:    .*\n)+)", page).group(1)
    assert result.stdout == "".join(line[4:] + "\n" for line in printed.splitlines())
    for picture in re.findall(r"\]\(images/(.*?)\)", page):
        assert (tmp_path / picture).read_bytes().startswith(b"\x89PNG"), picture
        assert (source / "docs/images" / picture).is_file(), picture


def test_the_dotnet_guide_shows_its_example_as_it_is():
    source_dir = os.environ.get("KOV_SOURCE_DIR")
    if not source_dir:
        pytest.skip("KOV_SOURCE_DIR names no source tree")
    source = Path(source_dir)
    page = (source / "docs/dotnet.md").read_text(encoding="utf-8")
    block = re.search(r"```csharp\n(.*?)```", page, re.S).group(1)
    assert block == (source / "bindings/dotnet/examples/Demo.cs").read_text(encoding="utf-8")
