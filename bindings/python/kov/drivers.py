"""The two drivers: one method per export, in Python's names and units.

Every method that touches a module returns what the export gives on success
and raises VarnelError or OstrinError for a failing status. Arguments are
checked against their C types first (a ValueError changes nothing); values
the driver judges itself (a duty of 101 %) go to the driver and raise its
status.
"""
from __future__ import annotations

import ctypes
from enum import IntEnum
from typing import NamedTuple, Optional

from . import _arguments as arg
from ._constants import (OSTRIN_AXIS_COUNT, OSTRIN_LIB_DATE_SIZE, VARNEL_CHANNEL_COUNT,
                         VARNEL_INPUT_COUNT, VARNEL_LIB_DATE_SIZE, CountMode, EncoderMode,
                         Library, OstrinStatus, TriggerMode, VarnelStatus)
from ._native import natives
from .errors import (KovError, OstrinError, VarnelError, ostrin_error, status_text,
                     varnel_error)

CHANNEL_COUNT = VARNEL_CHANNEL_COUNT
INPUT_COUNT = VARNEL_INPUT_COUNT
AXIS_COUNT = OSTRIN_AXIS_COUNT
SLOT_COUNT = 8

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


def _slot(slot: int, error: type[KovError], library: Library, status: IntEnum) -> int:
    """slot as an int32, or the driver's ERR_SLOT for one outside 0 to 7,
    raised when the object is made rather than at its first call."""
    value = arg.integer("slot", slot, "int32")
    if not 0 <= value < SLOT_COUNT:
        name, text = status_text(library, status)
        raise error(f"kov.{library.name.capitalize()}", int(status), name, text, status)
    return value


class Varnel:
    """The PWM output module in slot (0 to 7), through kov_Varnel.

    A slot outside 0 to 7 raises VarnelError (ERR_SLOT) here. Channel
    numbers are 0 to 7; the driver checks them. The driver's channel table
    lives as long as the loaded library: see kov.reload_drivers() for
    starting from fresh tables.

    As a context manager it stops every channel when the block ends, also
    when it ends with an exception (a failing test leaves no output
    running, nor one armed to start at the next trigger):

        with kov.Varnel(2) as pwm:
            pwm.set_duty(0, 1000, 25)
            pwm.start(0)
            ...                      # channels 0 to 7 are stopped after this
    """

    def __init__(self, slot: int) -> None:
        self.slot = _slot(slot, VarnelError, Library.VARNEL, VarnelStatus.ERR_SLOT)

    def __enter__(self) -> "Varnel":
        return self

    def __exit__(self, exc_type: object, exc: object, traceback: object) -> None:
        self.stop_all(raise_errors=exc is None)

    def stop_all(self, raise_errors: bool = True) -> None:
        """Disarms the hardware trigger of channels 0 to 7 and stops them,
        each with kov_Varnel_SetHardwareTrigChannel (TriggerMode.OFF) and
        kov_Varnel_PWMStop. Every call is tried; the first failure is raised
        afterwards (unless raise_errors is False)."""
        first: Optional[KovError] = None
        for channel in range(CHANNEL_COUNT):
            for call in (lambda: self.trigger(channel, TriggerMode.OFF), lambda: self.stop(channel)):
                try:
                    call()
                except KovError as error:
                    first = first or error
        if first is not None and raise_errors:
            raise first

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

    A slot outside 0 to 7 raises OstrinError (ERR_SLOT) here (the SDK's slot
    limit the driver checks at each call). Axis numbers are 0 to 2; the
    driver checks them. The driver's axis cache lives as long as the loaded
    library (kov.reload_drivers()).
    """

    def __init__(self, slot: int) -> None:
        self.slot = _slot(slot, OstrinError, Library.OSTRIN, OstrinStatus.ERR_SLOT)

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
        it: 400 steps back from 0 read 4294966896 (signed_count gives -400;
        kov.PositionTracker turns it into a 64-bit position)."""
        count = ctypes.c_uint32()
        self._call("kov_Ostrin_Read32BitEncoder", self.slot, self._axis(axis),
                   ctypes.byref(count))
        return count.value

    def signed_count(self, axis: int) -> int:
        """The axis's 32-bit counter read as a signed number, -2**31 to
        2**31 - 1: a move back from 0 gives a negative count."""
        return arg.to_signed(self.count(axis))

    def lines(self, axis: int) -> Lines:
        """The states of the axis's first, second and index lines."""
        first, second, index = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        self._call("kov_Ostrin_GetLineStatus", self.slot, self._axis(axis), ctypes.byref(first),
                   ctypes.byref(second), ctypes.byref(index))
        return Lines(bool(first.value), bool(second.value), bool(index.value))

    def index(self, axis: int) -> bool:
        """The state of the axis's index line."""
        return bool(self._read("kov_Ostrin_GetIndex", axis))


class SlotScan(NamedTuple):
    """What kov.scan() found in a slot: module "pwm", "enc",
    "enc-above-limit" (an encoder module in a slot above the SDK's slot
    limit) or "empty", and its firmware version (None for an empty slot)."""

    slot: int
    module: str
    firmware: Optional[int]


def scan() -> list[SlotScan]:
    """Every slot's module and firmware version, as `kovctl scan` reads
    them: without writing a register and without touching the drivers'
    tables (a PWM module by its firmware version, an encoder module by its
    index line, which runs the encoder driver's full check)."""
    found = []
    for slot in range(SLOT_COUNT):
        firmware = natives.varnel().kov_Varnel_GetFirmwareVersion(slot)
        if firmware >= 0:
            found.append(SlotScan(slot, "pwm", firmware))
            continue
        index = ctypes.c_int32()
        status = natives.ostrin().kov_Ostrin_GetIndex(slot, 0, ctypes.byref(index))
        if status == OstrinStatus.OK:
            module = "enc"
        elif status == OstrinStatus.ERR_SLOT:
            module = "enc-above-limit"
        else:
            found.append(SlotScan(slot, "empty", None))
            continue
        found.append(SlotScan(slot, module, natives.ostrin().kov_Ostrin_GetFirmwareVersion(slot)))
    return found
