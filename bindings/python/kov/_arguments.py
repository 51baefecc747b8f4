"""Arguments checked against the C type they are passed as: ctypes would
silently keep the low bits of 2**32 + 1000 and pass 1000."""
from __future__ import annotations

import ctypes
import math
import operator
import os
from typing import Union

# A file's path, as the simulator's files and the timing diagram take it.
PathLike = Union[str, "os.PathLike[str]"]

FLOAT_MAX = 3.4028234663852886e38

_RANGES = {
    "int32": (-(2**31), 2**31 - 1, "a signed 32-bit integer"),
    "uint8": (0, 2**8 - 1, "an unsigned 8-bit integer"),
    "uint32": (0, 2**32 - 1, "an unsigned 32-bit integer"),
    "uint64": (0, 2**64 - 1, "an unsigned 64-bit integer"),
    "size": (0, 2 ** (8 * ctypes.sizeof(ctypes.c_size_t)) - 1, "a size_t"),
}


def integer(name: str, value: object, ctype: str) -> int:
    """value as an int in the range of ctype ("int32", "uint8", "uint32",
    "uint64", "size"); TypeError for a value that is not an integer, ValueError for
    one out of range."""
    try:
        number = operator.index(value)  # ints and int-like, never floats
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    low, high, what = _RANGES[ctype]
    if not low <= number <= high:
        raise ValueError(f"{name} = {number} does not fit {what} ({low} to {high})")
    return number


def real(name: str, value: object) -> float:
    """value as a Python float for a C float argument; the driver judges
    its value, a NaN or an infinity included. A finite value beyond a
    float's range (which C could not convert) is refused."""
    if not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    number = float(value)
    if math.isfinite(number) and abs(number) > FLOAT_MAX:
        raise ValueError(f"{name} = {number} is beyond the range of a 32-bit float")
    return number


def to_signed(count: int) -> int:
    """A 32-bit counter value (0 to 2**32 - 1) as a signed number: the
    encoder's count after a move back from 0 is negative."""
    return count - (1 << 32) if count & 0x8000_0000 else count
