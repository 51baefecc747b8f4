"""The signals' names as the waveform file gives them. A module of its own,
so that the recording and its timing diagram both name signals without
importing each other."""
from __future__ import annotations

from ._constants import Signal

_SIGNAL_NAMES = {
    Signal.PWM_OUTPUT: ("pwm", "out{}"),
    Signal.PWM_INPUT: ("pwm", "di{}"),
    Signal.PWM_TRIGGER: ("pwm", "trigger"),
    Signal.ENCODER_FIRST: ("encoder", "axis{}_first"),
    Signal.ENCODER_SECOND: ("encoder", "axis{}_second"),
    Signal.ENCODER_INDEX: ("encoder", "axis{}_index"),
    Signal.ENCODER_COUNT: ("encoder", "axis{}_count"),
}


def signal_name(slot: int, signal: Signal, index: int = 0) -> str:
    """The waveform file's name of a signal: "slot2_pwm.out0",
    "slot4_encoder.axis1_count"."""
    module, pattern = _SIGNAL_NAMES[Signal(signal)]
    return f"slot{slot}_{module}." + pattern.format(index)
