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


class StandIn:
    """A Windows loader for the loader's logic: DLLs load from the folders
    that hold them (with their folder added as os.add_dll_directory adds
    it), and by bare name from the folders the system searches."""

    class Directory:
        def __init__(self, folder, open_folders):
            self.folder, self.open_folders = folder, open_folders
            open_folders.append(folder)

        def close(self):
            self.open_folders.remove(self.folder)

    def __init__(self, system_folder=None, failing=()):
        self.system_folder, self.failing = system_folder, set(failing)
        self.open_folders = []
        self.loaded = []

    def load(self, path, mode):
        if path in self.failing:
            raise OSError(f"[WinError 126] {path} would not load")
        if os.path.isabs(path):
            assert os.path.dirname(path) in self.open_folders, "its folder is not added"
        elif not (self.system_folder and (self.system_folder / path).is_file()):
            raise OSError(f"[WinError 126] {path} not found")
        self.loaded.append(path)
        return type("Library", (), {"_handle": len(self.loaded) + 1000})()

    def system(self):
        return _loader.System("win32", self.load, lambda f: self.Directory(f, self.open_folders),
                              32)


PLACES = ("variable", "package", "added", "system", "simulated")


@pytest.mark.parametrize("base,holding,expected", [
    ("kov_Varnel", PLACES[:4], "variable"),
    ("kov_Varnel", ("package", "added", "system"), "package"),
    ("kov_Varnel", ("added", "system"), "added"),
    ("kov_Varnel", ("system",), "system"),
    # The platform's SDK before the simulated one, which is found last.
    ("UlvexSDK", ("system", "simulated"), "system"),
    ("UlvexSDK", ("simulated",), "simulated"),
    ("kov_Varnel", ("simulated",), None),
])
def test_the_places_in_their_order_on_windows(tmp_path, monkeypatch, base, holding, expected):
    folders = {place: tmp_path / place for place in PLACES}
    folders["simulated"] = folders["package"] / _loader.SIMULATED_SDK_FOLDER
    for place in holding:
        folders[place].mkdir(parents=True, exist_ok=True)
        (folders[place] / f"{base}.dll").write_bytes(b"")
    monkeypatch.setattr(_loader, "package_folder", lambda: folders["package"])
    monkeypatch.setattr(_loader, "_added_folders", [])
    _loader.add_library_folder(folders["added"])
    stand_in = StandIn(system_folder=folders["system"])
    environ = {"KOV_LIBRARY_PATH": str(folders["variable"])}
    if expected is None:
        with pytest.raises(_loader.LibraryNotFound) as caught:
            _loader.load(base, environ=environ, system=stand_in.system())
        message = str(caught.value)
        for place in ("variable", "package", "added"):
            assert f"{folders[place] / 'kov_Varnel.dll'}: no such file" in message
        assert "kov_Varnel.dll by the system's search" in message
        assert "kov.add_library_folder()" in message
        return
    library, where = _loader.load(base, environ=environ, system=stand_in.system())
    if expected == "system":
        assert where == f"{base}.dll" and stand_in.open_folders == []
    else:
        assert where == str(folders[expected] / f"{base}.dll")
        # The folder stays added while the library is loaded.
        assert stand_in.open_folders == [str(folders[expected])]
        assert _loader._dll_directories.pop(library._handle).folder == str(folders[expected])


def test_a_file_that_does_not_load_is_listed_and_the_search_goes_on(tmp_path, monkeypatch):
    monkeypatch.setattr(_loader, "package_folder", lambda: tmp_path / "package")
    broken = tmp_path / "broken"
    broken.mkdir()
    (broken / "kov_Ostrin.dll").write_bytes(b"")
    stand_in = StandIn(system_folder=tmp_path, failing={str(broken / "kov_Ostrin.dll")})
    (tmp_path / "kov_Ostrin.dll").write_bytes(b"")
    _, where = _loader.load("kov_Ostrin", environ={"KOV_LIBRARY_PATH": str(broken)},
                            system=stand_in.system())
    assert where == "kov_Ostrin.dll"
    assert stand_in.open_folders == []  # the failed folder's handle is closed


def test_a_library_in_the_variables_folder_wins(tmp_path):
    name = _loader.file_name("kov_helpers")
    package_copy = Path(_loader.__file__).resolve().parent / name
    (tmp_path / name).write_bytes(package_copy.read_bytes())
    _, where = _loader.load("kov_helpers", environ={"KOV_LIBRARY_PATH": str(tmp_path)})
    assert where == str(tmp_path / name)


def test_the_simulated_sdk_is_not_beside_the_drivers():
    package = Path(_loader.__file__).resolve().parent
    assert not (package / "libUlvexSDK.so").exists()
    assert (package / _loader.SIMULATED_SDK_FOLDER / "libUlvexSDK.so").is_file()


def test_file_names_per_platform():
    assert [_loader.file_names(base, platform) for base, platform in (
        ("kov_Varnel", "win32"), ("kov_Varnel", "linux"), ("UlvexSDK", "linux"))] == \
        [["kov_Varnel.dll"], ["libkov_Varnel.so.1", "libkov_Varnel.so"], ["libUlvexSDK.so"]]
