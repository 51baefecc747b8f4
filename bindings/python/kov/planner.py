"""The timing planner and the position tracker of the helper library
(kov_helpers): the PWM driver's own timing arithmetic, no module needed."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Optional

from . import _arguments as arg
from ._constants import VarnelStatus
from ._native import PositionTracker as _Tracker
from ._native import TimingPlan as _Plan
from ._native import natives


@dataclass(frozen=True)
class Plan:
    """What a SetPWMDuty... request gives a channel, and what the channel
    then produces. A time is count << prescaler microseconds; a prescaled
    count of 65,536 reaches the module's registers as 0."""

    status: VarnelStatus  # OK, or ERR_HIGH_COUNT / ERR_LOW_COUNT as the driver answers
    prescaler: int
    count_us: int
    high_count: int
    low_count: int
    high_us: int
    low_us: int
    requested_frequency_hz: float
    requested_duty_percent: float
    achieved_period_us: int
    achieved_frequency_hz: float
    achieved_duty_percent: float
    frequency_error_hz: float
    frequency_error_percent: float
    duty_error_percent: float
    # ZERO_PAIR_* bits: a count pair written as 0 that a module may read as
    # another time than the one asked for (0 us, or 65,536 counts).
    zero_pairs: int

    @property
    def ok(self) -> bool:
        return self.status == VarnelStatus.OK

    @classmethod
    def _of(cls, raw: _Plan) -> "Plan":
        values = {name: getattr(raw, name) for name, _ in _Plan._fields_}
        values["status"] = VarnelStatus(values["status"])
        return cls(**values)


def plan_duty(hz: int, percent: int) -> Plan:
    """As Varnel.set_duty would set a channel."""
    return Plan._of(natives.helpers().kov_plan_duty(arg.integer("hz", hz, "uint32"),
                                                    arg.integer("percent", percent, "uint32")))


def plan_duty_deci(tenths_hz: int, tenths_percent: int) -> Plan:
    """As Varnel.set_duty_deci would set a channel."""
    return Plan._of(natives.helpers().kov_plan_duty_deci(
        arg.integer("tenths_hz", tenths_hz, "uint32"),
        arg.integer("tenths_percent", tenths_percent, "uint32")))


def plan_duty_float(hz: float, percent: float) -> Plan:
    """As Varnel.set_duty_float would set a channel."""
    return Plan._of(natives.helpers().kov_plan_duty_float(arg.real("hz", hz),
                                                          arg.real("percent", percent)))


def plan_duty_count(high_us: int, low_us: int) -> Plan:
    """As Varnel.set_duty_count would set a channel."""
    return Plan._of(natives.helpers().kov_plan_duty_count(
        arg.integer("high_us", high_us, "uint32"), arg.integer("low_us", low_us, "uint32")))


def encoder_mode_name(mode: int) -> Optional[str]:
    """"Stop", "CW/CCW", "Pulse/Dir" or "A/B Phase" for mode 0 to 3, else None."""
    raw = natives.helpers().kov_encoder_mode_name(arg.integer("mode", mode, "int32"))
    return raw.decode("ascii") if raw is not None else None


class PositionTracker:
    """An axis's 32-bit counter carried into a 64-bit position across wraps:
    update with every count read, fewer than 2**31 counts apart."""

    def __init__(self, count: int = 0) -> None:
        self._state = _Tracker()
        natives.helpers().kov_tracker_start(ctypes.byref(self._state),
                                            arg.integer("count", count, "uint32"))

    def update(self, count: int) -> int:
        """Takes the next count read; returns the new position."""
        return natives.helpers().kov_tracker_update(ctypes.byref(self._state),
                                                    arg.integer("count", count, "uint32"))

    @property
    def position(self) -> int:
        return self._state.position
