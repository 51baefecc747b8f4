"""The two drivers: one method per export, in Python's names and units.

Every method that touches a module returns what the export gives on success
and raises VarnelError or OstrinError for a failing status. Arguments are
checked against their C types first (a ValueError changes nothing); values
the driver judges itself (a duty of 101 %) go to the driver and raise its
status.
"""
from __future__ import annotations

import ctypes
from typing import NamedTuple

from . import _arguments as arg
from ._constants import (OSTRIN_AXIS_COUNT, OSTRIN_LIB_DATE_SIZE, VARNEL_CHANNEL_COUNT,
                         VARNEL_INPUT_COUNT, VARNEL_LIB_DATE_SIZE, CountMode, EncoderMode,
                         TriggerMode)
from ._native import natives
from .errors import ostrin_error, varnel_error

CHANNEL_COUNT = VARNEL_CHANNEL_COUNT
INPUT_COUNT = VARNEL_INPUT_COUNT
AXIS_COUNT = OSTRIN_AXIS_COUNT

# Stored in GetHardwareTrigChannel's out-parameter before the call, to tell
# its own -1 (the mode set to -1) from ERR_MODULE_ID (the mode untouched).
_UNTOUCHED = 0x7FFF_FFFF


class DigitalInputs(NamedTuple):
    """The 8 digital inputs: value has input n in bit n; lines[n] is True
    for an input that is on."""

    value: int
    lines: tuple[bool, ...]


class Lines(NamedTuple):
    """The states of an encoder axis's three lines, True for 1."""

    first: bool
    second: bool
    index: bool


def _date(function: ctypes._CFuncPtr, size: int) -> str:  # type: ignore[name-defined]
    buffer = ctypes.create_string_buffer(size)
    function(buffer)
    return buffer.value.decode("ascii", "replace")


class Varnel:
    """The PWM output module in slot (0 to 7), through kov_Varnel.

    Channel numbers are 0 to 7; the driver checks them. The driver's
    channel table lives as long as the loaded library: see
    kov.reload_drivers() for starting from fresh tables.
    """

    def __init__(self, slot: int) -> None:
        self.slot = arg.integer("slot", slot, "int32")

    @staticmethod
    def _call(name: str, *args: object) -> int:
        status = getattr(natives.varnel(), name)(*args)
        if status < 0:
            raise varnel_error(name, status)
        return status

    def _channel(self, channel: int) -> int:
        return arg.integer("channel", channel, "int32")

    # ---- Module ----

    def init(self) -> None:
        """Initialises the module (kov_Varnel_Init); every channel stops."""
        self._call("kov_Varnel_Init", self.slot)

    def firmware_version(self) -> int:
        """The module's firmware version, 0 to 255."""
        return self._call("kov_Varnel_GetFirmwareVersion", self.slot)

    @staticmethod
    def lib_version() -> int:
        """The library's version number (0x1005)."""
        return Varnel._call("kov_Varnel_GetLibVersion")

    @staticmethod
    def lib_date() -> str:
        """The library's date, e.g. "Jul 30 2009"."""
        return _date(natives.varnel().kov_Varnel_GetLibDate, VARNEL_LIB_DATE_SIZE)

    def digital_inputs(self) -> DigitalInputs:
        """The 8 digital inputs (kov_Varnel_GetDI)."""
        value = ctypes.c_int32()
        lines = (ctypes.c_int32 * INPUT_COUNT)()
        self._call("kov_Varnel_GetDI", self.slot, ctypes.byref(value), lines)
        return DigitalInputs(value.value, tuple(bool(n) for n in lines))

    # ---- Period and duty cycle ----

    def set_duty(self, channel: int, hz: int, percent: int) -> None:
        """Frequency in whole hertz, duty in whole percent (0 to 100)."""
        self._call("kov_Varnel_SetPWMDuty", self.slot, self._channel(channel),
                   arg.integer("hz", hz, "uint32"), arg.integer("percent", percent, "uint32"))

    def set_duty_deci(self, channel: int, tenths_hz: int, tenths_percent: int) -> None:
        """Frequency in tenths of a hertz, duty in tenths of a percent (0 to 1000)."""
        self._call("kov_Varnel_SetPWMDutyDeci", self.slot, self._channel(channel),
                   arg.integer("tenths_hz", tenths_hz, "uint32"),
                   arg.integer("tenths_percent", tenths_percent, "uint32"))

    def set_duty_float(self, channel: int, hz: float, percent: float) -> None:
        """Frequency in hertz and duty in percent as 32-bit floats; the
        driver truncates both to tenths (0.7 Hz becomes 0.6 Hz)."""
        self._call("kov_Varnel_SetPWMDutyFloat", self.slot, self._channel(channel),
                   arg.real("hz", hz), arg.real("percent", percent))

    def set_duty_count(self, channel: int, high_us: int, low_us: int) -> None:
        """The high and low time in microseconds, each 0 to 8,388,608."""
        self._call("kov_Varnel_SetPWMDutyCount", self.slot, self._channel(channel),
                   arg.integer("high_us", high_us, "uint32"),
                   arg.integer("low_us", low_us, "uint32"))

    # ---- Run control ----

    def burst(self, channel: int, count: int) -> None:
        """The number of pulses of a burst (choose CountMode.BURST first:
        that resets it to 1)."""
        self._call("kov_Varnel_SetBurstCount", self.slot, self._channel(channel),
                   arg.integer("count", count, "uint32"))

    def count_mode(self, channel: int, mode: CountMode | int) -> None:
        """Continuous or burst output (CountMode)."""
        self._call("kov_Varnel_SetPWMCountMode", self.slot, self._channel(channel),
                   arg.integer("mode", mode, "int32"))

    def start(self, channel: int) -> None:
        """Enables and starts channel."""
        self._call("kov_Varnel_PWMStart", self.slot, self._channel(channel))

    def stop(self, channel: int) -> None:
        """Stops channel, leaving it enabled for its next start."""
        self._call("kov_Varnel_PWMStop", self.slot, self._channel(channel))

    # ---- Sync group and hardware trigger ----

    def sync(self, channel: int, member: bool = True) -> None:
        """Puts channel into the sync group (which enables it) or, with
        member False, takes it out."""
        self._call("kov_Varnel_SetSyncChannel", self.slot, self._channel(channel),
                   1 if member else 0)

    def sync_group(self) -> tuple[bool, ...]:
        """For each channel, whether the module has it in the sync group."""
        flags = (ctypes.c_int32 * CHANNEL_COUNT)()
        self._call("kov_Varnel_GetSyncChannel", self.slot, flags)
        return tuple(bool(f) for f in flags)

    def sync_start(self) -> None:
        """Starts every channel of the sync group at once."""
        self._call("kov_Varnel_SyncStart", self.slot)

    def sync_stop(self) -> None:
        """Stops every channel of the sync group at once."""
        self._call("kov_Varnel_SyncStop", self.slot)

    def trigger(self, channel: int, mode: TriggerMode | int) -> None:
        """Arms channel for the hardware trigger (TriggerMode.MODE1: rising
        edge, MODE2: falling edge) or disarms it (TriggerMode.OFF)."""
        self._call("kov_Varnel_SetHardwareTrigChannel", self.slot, self._channel(channel),
                   arg.integer("mode", mode, "int32"))

    def trigger_mode(self, channel: int) -> TriggerMode:
        """channel's trigger mode as the module reports it. A channel armed
        in both modes at once raises VarnelError named BOTH_TRIGGER_BITS."""
        name = "kov_Varnel_GetHardwareTrigChannel"
        mode = ctypes.c_int32(_UNTOUCHED)
        status = natives.varnel().kov_Varnel_GetHardwareTrigChannel(
            self.slot, self._channel(channel), ctypes.byref(mode))
        if status < 0:
            # Its own -1 stores -1 in the mode; ERR_MODULE_ID leaves it alone.
            raise varnel_error(name, status, own_answer=mode.value != _UNTOUCHED)
        return TriggerMode(mode.value)


class Ostrin:
    """The encoder counter module in slot (0 to 7), through kov_Ostrin.

    Axis numbers are 0 to 2; the driver checks them. The driver's axis
    cache lives as long as the loaded library (kov.reload_drivers()).
    """

    def __init__(self, slot: int) -> None:
        self.slot = arg.integer("slot", slot, "int32")

    @staticmethod
    def _call(name: str, *args: object) -> int:
        status = getattr(natives.ostrin(), name)(*args)
        if status < 0:
            raise ostrin_error(name, status)
        return status

    def _axis(self, axis: int) -> int:
        return arg.integer("axis", axis, "int32")

    def _read(self, name: str, axis: int) -> int:
        value = ctypes.c_int32()
        self._call(name, self.slot, self._axis(axis), ctypes.byref(value))
        return value.value

    def init(self) -> None:
        """Initialises the module (kov_Ostrin_Init)."""
        self._call("kov_Ostrin_Init", self.slot)

    def firmware_version(self) -> int:
        """The firmware version byte of whatever sits in the slot (the
        export makes no module check)."""
        return self._call("kov_Ostrin_GetFirmwareVersion", self.slot)

    @staticmethod
    def lib_version() -> int:
        """The library's version number (0x1006)."""
        return Ostrin._call("kov_Ostrin_GetLibVersion")

    @staticmethod
    def lib_date() -> str:
        """The library's date, e.g. "Sep 16 2009"."""
        return _date(natives.ostrin().kov_Ostrin_GetLibDate, OSTRIN_LIB_DATE_SIZE)

    def set_mode(self, axis: int, mode: EncoderMode | int) -> None:
        """Sets the axis's counting mode (EncoderMode); resets its counter."""
        self._call("kov_Ostrin_SetMode", self.slot, self._axis(axis),
                   arg.integer("mode", mode, "int32"))

    def mode(self, axis: int) -> EncoderMode:
        """The axis's counting mode as the module holds it."""
        return EncoderMode(self._read("kov_Ostrin_GetMode", axis))

    def set_xor(self, axis: int, on: bool | int) -> None:
        """Sets the axis's XOR bit (0 or 1, which reverses every count);
        resets its counter."""
        self._call("kov_Ostrin_SetXOR", self.slot, self._axis(axis),
                   arg.integer("on", on, "int32"))

    def xor(self, axis: int) -> bool:
        """The axis's XOR bit as the module holds it."""
        return bool(self._read("kov_Ostrin_GetXOR", axis))

    def reset(self, axis: int) -> None:
        """Resets the axis's counter to 0."""
        self._call("kov_Ostrin_ResetEncoder", self.slot, self._axis(axis))

    def count(self, axis: int) -> int:
        """The axis's 32-bit counter, 0 to 2**32 - 1, as the module holds
        it (kov.PositionTracker turns it into a 64-bit position)."""
        count = ctypes.c_uint32()
        self._call("kov_Ostrin_Read32BitEncoder", self.slot, self._axis(axis),
                   ctypes.byref(count))
        return count.value

    def lines(self, axis: int) -> Lines:
        """The states of the axis's first, second and index lines."""
        first, second, index = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        self._call("kov_Ostrin_GetLineStatus", self.slot, self._axis(axis), ctypes.byref(first),
                   ctypes.byref(second), ctypes.byref(index))
        return Lines(bool(first.value), bool(second.value), bool(index.value))

    def index(self, axis: int) -> bool:
        """The state of the axis's index line."""
        return bool(self._read("kov_Ostrin_GetIndex", axis))
