"""kov: the kov_Varnel (PWM) and kov_Ostrin (encoder) drivers, the helper
library's timing planner and status texts, and the simulated backplane,
from Python.

    import kov
    pwm = kov.Varnel(2)
    pwm.set_duty(0, 1000, 25)   # channel 0: 1 kHz at 25 %
    pwm.start(0)

Failing statuses raise kov.VarnelError / kov.OstrinError (status, name,
text); arguments out of their C range raise ValueError before any call.
The native libraries are found as kov._loader describes: the folders of
KOV_LIBRARY_PATH, the package's own folder, the folders given to
add_library_folder(), the system's search (the platform's SDK), and for the
SDK last the simulated one of the package's simulated_sdk folder.

Driver tables: each driver keeps its channel table (or axis cache) for as
long as it is loaded, as on the controller. reload_drivers() unloads both
and loads them again on next use, with fresh tables; a fresh process does
the same.
"""
from __future__ import annotations

from ._constants import (AccessKind, CountMode, EncoderMode, Library, Module, OstrinStatus,
                         Signal, TriggerMode, VarnelStatus)
from ._loader import LibraryNotFound, add_library_folder
from ._native import natives as _natives
from .drivers import DigitalInputs, Lines, Ostrin, SlotScan, Varnel, scan
from .errors import (ConfigError, KovError, NoSimulator, OstrinError, OutputError,
                     SimulatorError, VarnelError, export_status_text, status_text)
from .planner import (Plan, PositionTracker, encoder_mode_name, plan_duty, plan_duty_count,
                      plan_duty_deci, plan_duty_float)
from .simulator import (Access, Change, PwmChannel, PwmMasks, RecordInfo, Recording, Simulator,
                        TraceSettings, use_session)

__version__ = "1.0.0.6"


def reload_drivers() -> None:
    """Unloads kov_Varnel and kov_Ostrin; the next call loads them again, so
    their tables start zeroed, as in a new process. Objects made before keep
    working (they look the library up at every call). The simulated
    backplane is not reloaded (Simulator.reset sets it back)."""
    _natives.unload_drivers()


def library_paths() -> dict[str, str]:
    """Where each library loaded so far came from."""
    return dict(_natives.paths)


__all__ = [
    "Access", "AccessKind", "Change", "ConfigError", "CountMode", "DigitalInputs", "EncoderMode", "KovError",
    "Library", "LibraryNotFound", "Lines", "Module", "NoSimulator", "Ostrin", "OstrinError",
    "OstrinStatus", "OutputError", "Plan", "PositionTracker", "PwmChannel", "PwmMasks", "RecordInfo",
    "Recording", "Signal", "Simulator", "SimulatorError", "SlotScan", "TraceSettings", "TriggerMode", "Varnel",
    "VarnelError", "VarnelStatus", "add_library_folder", "encoder_mode_name", "export_status_text", "library_paths", "plan_duty",
    "plan_duty_count", "plan_duty_deci", "plan_duty_float", "reload_drivers", "scan", "status_text",
    "use_session",
]
