"""Finding the libraries: the order of the places, what a miss says, and
the message for a 64-bit Python meeting the 32-bit DLLs (its logic only:
no Windows Python runs here)."""
import ctypes
import os
import struct
from pathlib import Path

import pytest

from kov import _loader


def pe_file(path: Path, machine: int) -> Path:
    """The first bytes of a PE file: the MZ header pointing at a PE header."""
    header = bytearray(0x80)
    header[:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    header[0x40:0x46] = b"PE\0\0" + struct.pack("<H", machine)
    path.write_bytes(bytes(header))
    return path


@pytest.mark.parametrize("machine,python_bits,mismatch", [
    (_loader.PE_MACHINE_I386, 64, True),
    (_loader.PE_MACHINE_I386, 32, False),
    (_loader.PE_MACHINE_AMD64, 32, True),
    (_loader.PE_MACHINE_AMD64, 64, False),
])
def test_the_width_of_a_dll_against_the_interpreters(tmp_path, machine, python_bits, mismatch):
    message = _loader.architecture_mismatch(pe_file(tmp_path / "kov_Varnel.dll", machine),
                                            python_bits)
    assert (message is not None) == mismatch
    if machine == _loader.PE_MACHINE_I386 and python_bits == 64:
        assert "is a 32-bit DLL and this Python is 64-bit" in message
        assert "32-bit (x86) Python" in message


def test_files_that_are_no_dll_are_left_to_the_loader(tmp_path):
    (tmp_path / "short.dll").write_bytes(b"MZ")
    (tmp_path / "elf.so").write_bytes(b"\x7fELF" + bytes(60))
    for name in ("short.dll", "elf.so", "missing.dll"):
        assert _loader.architecture_mismatch(tmp_path / name, 64) is None


def test_windows_error_193_in_a_64_bit_python_is_explained():
    error = OSError("[WinError 193] %1 is not a valid Win32 application")
    error.winerror = 193
    assert "use a 32-bit (x86) Python" in _loader.explain_load_error("kov_Varnel.dll", error, 64)
    assert _loader.explain_load_error("kov_Varnel.dll", error, 32) is None
    assert _loader.explain_load_error("kov_Varnel.dll", OSError("other"), 64) is None


def test_the_variables_folders_come_first_then_the_package(tmp_path):
    folders = _loader.search_folders({"KOV_LIBRARY_PATH": os.pathsep.join(["/a", "", "/b"])})
    assert folders == [Path("/a"), Path("/b"), Path(_loader.__file__).resolve().parent]
    assert _loader.search_folders({})[0] == Path(_loader.__file__).resolve().parent


def test_a_library_in_the_variables_folder_wins(tmp_path):
    package_copy = Path(_loader.__file__).resolve().parent / _loader.file_name("kov_helpers")
    (tmp_path / package_copy.name).write_bytes(package_copy.read_bytes())
    _, where = _loader.load("kov_helpers", environ={"KOV_LIBRARY_PATH": str(tmp_path)})
    assert where == str(tmp_path / package_copy.name)


def test_a_miss_says_where_it_looked(tmp_path):
    with pytest.raises(_loader.LibraryNotFound) as caught:
        _loader.load("kov_Nothing", environ={"KOV_LIBRARY_PATH": str(tmp_path)})
    message = str(caught.value)
    assert f"{tmp_path / 'libkov_Nothing.so'}: no such file" in message
    assert "libkov_Nothing.so on the system's search path" in message
    assert "KOV_LIBRARY_PATH" in message


def test_file_names_per_platform():
    assert [_loader.file_name("kov_Varnel", p) for p in ("win32", "linux")] == \
        ["kov_Varnel.dll", "libkov_Varnel.so"]
