"""Finding and loading the native libraries.

Each library is looked for, in this order:

1. in the folders of the environment variable ``KOV_LIBRARY_PATH``
   (separated by ``os.pathsep``);
2. in the package's own folder (the ``kov`` folder), where a wheel puts the
   drivers and the helper library;
3. in the folders the application added with ``kov.add_library_folder``,
   in the order added;
4. by the system, under the library's bare name: where the platform's SDK
   is installed. On Windows that is the program's folder, the system
   folders and the folders added with ``os.add_dll_directory`` (Python 3.8
   and later never search ``PATH``); on Linux ``LD_LIBRARY_PATH`` and the
   loader's cache;
5. for the SDK alone, last, the simulated one of the package's
   ``simulated_sdk`` folder, which is never beside the drivers: on a
   controller the platform's SDK is found first.

A file that is there but does not load is noted and the search goes on;
the error, when nothing loads, lists every place and what happened there.
On Windows every folder a
library is loaded from is passed to ``os.add_dll_directory`` and kept open
while the library is loaded, so that the DLLs it imports are found there
too. The platform SDK is loaded before the drivers, so that the drivers
bind to that one copy and the ``Simulator`` drives the backplane they see.
"""
from __future__ import annotations

import ctypes
import os
import struct
import sys
from pathlib import Path
from typing import Any, Callable, NamedTuple, Optional

ENVIRONMENT_VARIABLE = "KOV_LIBRARY_PATH"
SDK = "UlvexSDK"
SIMULATED_SDK_FOLDER = "simulated_sdk"

# The machine field of a PE file's header.
PE_MACHINE_I386 = 0x014C
PE_MACHINE_AMD64 = 0x8664
_PE_MACHINES = {PE_MACHINE_I386: 32, PE_MACHINE_AMD64: 64}


class LibraryNotFound(OSError):
    """None of the places holds a library that loads; the message lists each
    place and what happened there."""


class System(NamedTuple):
    """What the loader asks of the platform, so that its logic runs on any
    (the tests give a stand-in for Windows)."""

    platform: str
    load: Callable[[str, int], Any]  # ctypes.CDLL(path, mode=...)
    add_dll_directory: Optional[Callable[[str], Any]]  # os.add_dll_directory
    python_bits: int


def _this_system() -> System:
    return System(sys.platform, lambda path, mode: ctypes.CDLL(path, mode=mode),
                  getattr(os, "add_dll_directory", None), struct.calcsize("P") * 8)


def file_names(base: str, platform: str = sys.platform) -> list[str]:
    """The file names library base ("kov_Varnel") is looked for under, in
    order: on Linux its versioned name (its SONAME; a wheel holds no links),
    then the plain one; the SDK only under its plain name."""
    if platform == "win32":
        return [base + ".dll"]
    if platform == "darwin":
        return ["lib" + base + ".dylib"]
    if base == SDK:
        return ["lib" + base + ".so"]
    return ["lib" + base + ".so.1", "lib" + base + ".so"]


def file_name(base: str, platform: str = sys.platform) -> str:
    """The first file name of library base on platform."""
    return file_names(base, platform)[0]


_added_folders: list[Path] = []


def add_library_folder(folder: os.PathLike | str) -> None:
    """Adds folder to the places searched after the package's own, for the
    libraries not loaded yet (kov.reload_drivers() loads the drivers
    again)."""
    path = Path(folder).resolve()
    if path not in _added_folders:
        _added_folders.append(path)


def package_folder() -> Path:
    return Path(__file__).resolve().parent


def search_folders(environ: Optional[dict] = None) -> list[Path]:
    """The folders searched before the system's own search, in order."""
    environ = os.environ if environ is None else environ
    folders = [Path(p) for p in environ.get(ENVIRONMENT_VARIABLE, "").split(os.pathsep) if p]
    folders.append(package_folder())
    folders.extend(_added_folders)
    return folders


def pe_bits(path: Path) -> Optional[int]:
    """32 or 64 for a Windows DLL built for i386 or x86-64, None for a file
    that is not one (or cannot be read)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:2] != b"MZ":
                return None
            (offset,) = struct.unpack_from("<I", head, 0x3C)
            f.seek(offset)
            pe = f.read(6)
    except OSError:
        return None
    if len(pe) < 6 or pe[:4] != b"PE\0\0":
        return None
    (machine,) = struct.unpack_from("<H", pe, 4)
    return _PE_MACHINES.get(machine)


def interpreter_bits() -> int:
    return struct.calcsize("P") * 8


def architecture_mismatch(path: Path, python_bits: int) -> Optional[str]:
    """A message when path is a DLL this interpreter cannot load for its
    width (a 64-bit Python and the 32-bit DLLs of the controller), else None."""
    bits = pe_bits(path)
    if bits is None or bits == python_bits:
        return None
    return (f"{path} is a {bits}-bit DLL and this Python is {python_bits}-bit: "
            f"a process loads only DLLs of its own width. The drivers are 32-bit DLLs, "
            f"as the controller runs them; use a 32-bit (x86) Python to load them.")


def explain_load_error(name: str, error: OSError, python_bits: int) -> Optional[str]:
    """The message for a load that Windows refused with "%1 is not a valid
    Win32 application" (error 193) in a 64-bit Python, else None."""
    if getattr(error, "winerror", None) == 193 and python_bits == 64:
        return (f"{name} was found but is not a 64-bit DLL, and this Python is 64-bit: "
                f"the drivers are 32-bit DLLs, as the controller runs them; "
                f"use a 32-bit (x86) Python to load them.")
    return None


# The os.add_dll_directory handles of the folders libraries were loaded
# from, by the library's handle: a folder counts only while its handle is
# open.
_dll_directories: dict[int, Any] = {}


def _handle(library: Any) -> int:
    return getattr(library, "_handle", id(library))


def _load_file(path: Path, mode: int, system: System) -> Any:
    if system.platform != "win32" or system.add_dll_directory is None:
        return system.load(str(path), mode)
    directory = system.add_dll_directory(str(path.parent))
    try:
        library = system.load(str(path), mode)
    except BaseException:
        directory.close()
        raise
    _dll_directories[_handle(library)] = directory
    return library


def load(base: str, global_symbols: bool = False, environ: Optional[dict] = None,
         system: Optional[System] = None) -> tuple[Any, str]:
    """Loads library base and returns it with where it came from (a path, or
    the bare file name when the system found it)."""
    system = _this_system() if system is None else system
    mode = ctypes.RTLD_GLOBAL if global_symbols else ctypes.DEFAULT_MODE
    names = file_names(base, system.platform)
    tried: list[str] = []

    def from_folder(folder: Path) -> Optional[tuple[Any, str]]:
        for name in names:
            candidate = folder / name
            if not candidate.is_file():
                tried.append(f"  {candidate}: no such file")
                continue
            mismatch = architecture_mismatch(candidate, system.python_bits)
            if mismatch is not None:
                raise LibraryNotFound(mismatch)
            try:
                return _load_file(candidate, mode, system), str(candidate)
            except OSError as error:
                tried.append(f"  {candidate}: {error}")
        return None

    for folder in search_folders(environ):
        found = from_folder(folder)
        if found is not None:
            return found
    for name in names:
        try:
            return system.load(name, mode), name
        except OSError as error:
            explained = explain_load_error(name, error, system.python_bits)
            if explained is not None:
                raise LibraryNotFound(explained) from error
            tried.append(f"  {name} by the system's search: {error}")
    if base == SDK:
        found = from_folder(package_folder() / SIMULATED_SDK_FOLDER)
        if found is not None:
            return found
    raise LibraryNotFound(
        f"cannot load {names[0]}; looked in:\n" + "\n".join(tried) +
        f"\nSet {ENVIRONMENT_VARIABLE} to the folders that hold the libraries, call "
        f"kov.add_library_folder(), or install the kov wheel, which carries them.")


def unload(library: ctypes.CDLL) -> None:
    """Drops this process's reference to library; the system unloads it when
    no other reference is left."""
    import _ctypes
    handle = _handle(library)
    if sys.platform == "win32":
        _ctypes.FreeLibrary(handle)  # type: ignore[attr-defined]
    else:
        _ctypes.dlclose(handle)  # type: ignore[attr-defined]
    directory = _dll_directories.pop(handle, None)
    if directory is not None:
        directory.close()
