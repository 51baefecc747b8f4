"""Finding and loading the native libraries.

Each library is looked for, in this order:

1. in the folders of the environment variable ``KOV_LIBRARY_PATH``
   (separated by ``os.pathsep``), the first that holds the file;
2. next to the package (the ``kov`` folder itself);
3. on the system's search path (``LD_LIBRARY_PATH`` and the loader's cache
   on Linux; the program's folder, the system folders and ``PATH`` on
   Windows).

The platform SDK (the simulated ``UlvexSDK`` on a PC) is loaded before the
drivers, so that the drivers bind to that one copy and the ``Simulator``
drives the backplane the drivers see.
"""
from __future__ import annotations

import ctypes
import os
import struct
import sys
from pathlib import Path
from typing import Optional

ENVIRONMENT_VARIABLE = "KOV_LIBRARY_PATH"

# The machine field of a PE file's header.
PE_MACHINE_I386 = 0x014C
PE_MACHINE_AMD64 = 0x8664
_PE_MACHINES = {PE_MACHINE_I386: 32, PE_MACHINE_AMD64: 64}


class LibraryNotFound(OSError):
    """None of the places holds a library that loads; the message lists each
    place and what happened there."""


def file_name(base: str, platform: str = sys.platform) -> str:
    """The file name of library base ("kov_Varnel") on platform."""
    if platform == "win32":
        return base + ".dll"
    if platform == "darwin":
        return "lib" + base + ".dylib"
    return "lib" + base + ".so"


def search_folders(environ: Optional[dict] = None) -> list[Path]:
    """The folders searched before the system's search path, in order."""
    environ = os.environ if environ is None else environ
    folders = [Path(p) for p in environ.get(ENVIRONMENT_VARIABLE, "").split(os.pathsep) if p]
    folders.append(Path(__file__).resolve().parent)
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


def _load(path: str, global_symbols: bool) -> ctypes.CDLL:
    mode = ctypes.RTLD_GLOBAL if global_symbols else ctypes.DEFAULT_MODE
    if sys.platform == "win32" and os.path.isabs(path):
        # Later imports of a library loaded by full path resolve to it; the
        # folder is searched for its own imports too.
        with os.add_dll_directory(os.path.dirname(path)):
            return ctypes.CDLL(path, mode=mode)
    return ctypes.CDLL(path, mode=mode)


def load(base: str, global_symbols: bool = False,
         environ: Optional[dict] = None) -> tuple[ctypes.CDLL, str]:
    """Loads library base and returns it with where it came from (a path, or
    the bare file name when the system found it)."""
    name = file_name(base)
    tried: list[str] = []
    for folder in search_folders(environ):
        candidate = folder / name
        if not candidate.is_file():
            tried.append(f"  {candidate}: no such file")
            continue
        mismatch = architecture_mismatch(candidate, interpreter_bits())
        if mismatch is not None:
            raise LibraryNotFound(mismatch)
        try:
            return _load(str(candidate), global_symbols), str(candidate)
        except OSError as error:
            tried.append(f"  {candidate}: {error}")
    try:
        return _load(name, global_symbols), name
    except OSError as error:
        explained = explain_load_error(name, error, interpreter_bits())
        if explained is not None:
            raise LibraryNotFound(explained) from error
        tried.append(f"  {name} on the system's search path: {error}")
    raise LibraryNotFound(
        f"cannot load {name}; looked in:\n" + "\n".join(tried) +
        f"\nBuild the project (cmake --build --preset linux) and set {ENVIRONMENT_VARIABLE} "
        f"to the folders that hold the libraries, or install them beside the package.")


def unload(library: ctypes.CDLL) -> None:
    """Drops this process's reference to library; the system unloads it when
    no other reference is left."""
    if sys.platform == "win32":
        import _ctypes
        _ctypes.FreeLibrary(library._handle)  # type: ignore[attr-defined]
    else:
        import _ctypes
        _ctypes.dlclose(library._handle)  # type: ignore[attr-defined]
