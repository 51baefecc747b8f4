"""ctypes declarations of every export: the two drivers, the simulated
backplane's control API and the helper library's C API, with the exact
argument and result types of their headers (cdecl everywhere)."""
from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char, c_char_p, c_double, c_float, c_int, c_size_t, c_void_p
from ctypes import c_int16, c_int32, c_int64, c_uint8, c_uint16, c_uint32, c_uint64
from typing import Callable, Optional

from . import _loader
from ._sim_errors import ConfigError

i32p = POINTER(c_int32)
u32p = POINTER(c_uint32)


class SimAccess(ctypes.Structure):
    _fields_ = [("kind", c_int32), ("address", c_uint32), ("value", c_uint32)]


class SimTraceSettings(ctypes.Structure):
    _fields_ = [("capacity", c_size_t), ("enabled", c_int32), ("size", c_size_t),
                ("dropped", c_uint64)]


class SimReplayReport(ctypes.Structure):
    _fields_ = [("records", c_uint64), ("compared", c_uint64), ("differences", c_uint64),
                ("cut_short", c_uint64), ("start_us", c_uint64), ("modules", c_int32 * 8),
                ("first_time_us", c_uint64), ("first_sequence", c_uint64),
                ("first_address", c_uint32), ("first_recorded", c_uint32),
                ("first_model", c_uint32)]


# ulvex_sim_line_sink: (context, line, size), cdecl.
SimLineSink = ctypes.CFUNCTYPE(None, ctypes.c_void_p, POINTER(c_char), c_size_t)


class SimPwmChannel(ctypes.Structure):
    _fields_ = [("high_count", c_uint16), ("low_count", c_uint16), ("burst_count", c_uint16),
                ("config", c_uint8), ("prescaler", c_uint8), ("enable", c_uint8),
                ("count_mode", c_uint8), ("starts", c_uint32)]


class SimPwmMasks(ctypes.Structure):
    _fields_ = [("selection", c_uint8), ("sync_mask", c_uint8), ("trigger1_mask", c_uint8),
                ("trigger2_mask", c_uint8), ("sync_starts", c_uint32), ("sync_stops", c_uint32)]


class SimChange(ctypes.Structure):
    _fields_ = [("sequence", c_uint64), ("time", c_uint64), ("slot", c_int32),
                ("signal", c_int32), ("index", c_int32), ("value", c_uint32),
                ("flags", c_uint32), ("reserved", c_uint32)]


class SimRecordInfo(ctypes.Structure):
    _fields_ = [("start_time", c_uint64), ("first", c_uint64), ("next", c_uint64),
                ("dropped", c_uint64), ("capacity", c_uint32), ("recording", c_int32)]


class TimingPlan(ctypes.Structure):
    _fields_ = [("status", c_int32), ("prescaler", c_uint8), ("count_us", c_uint32),
                ("high_count", c_uint32), ("low_count", c_uint32), ("high_us", c_uint32),
                ("low_us", c_uint32), ("requested_frequency_hz", c_double),
                ("requested_duty_percent", c_double), ("achieved_period_us", c_uint32),
                ("achieved_frequency_hz", c_double), ("achieved_duty_percent", c_double),
                ("frequency_error_hz", c_double), ("frequency_error_percent", c_double),
                ("duty_error_percent", c_double), ("zero_pairs", c_uint32)]


class StatusText(ctypes.Structure):
    _fields_ = [("name", c_char_p), ("meaning", c_char_p)]


class PositionTracker(ctypes.Structure):
    _fields_ = [("position", c_int64), ("last_count", c_uint32)]


# name: (result type, argument types)
Prototypes = dict[str, tuple[Optional[type], list]]

VARNEL: Prototypes = {
    "kov_Varnel_Init": (c_int16, [c_int32]),
    "kov_Varnel_GetFirmwareVersion": (c_int16, [c_int32]),
    "kov_Varnel_GetLibVersion": (c_int16, []),
    "kov_Varnel_GetLibDate": (c_int16, [POINTER(c_char)]),
    "kov_Varnel_GetDI": (c_int16, [c_int32, i32p, i32p]),
    "kov_Varnel_SetPWMDutyCount": (c_int16, [c_int32, c_int32, c_uint32, c_uint32]),
    "kov_Varnel_SetPWMDuty": (c_int16, [c_int32, c_int32, c_uint32, c_uint32]),
    "kov_Varnel_SetPWMDutyDeci": (c_int16, [c_int32, c_int32, c_uint32, c_uint32]),
    "kov_Varnel_SetPWMDutyFloat": (c_int16, [c_int32, c_int32, c_float, c_float]),
    "kov_Varnel_SetBurstCount": (c_int16, [c_int32, c_int32, c_uint32]),
    "kov_Varnel_SetPWMCountMode": (c_int16, [c_int32, c_int32, c_int32]),
    "kov_Varnel_PWMStart": (c_int16, [c_int32, c_int32]),
    "kov_Varnel_PWMStop": (c_int16, [c_int32, c_int32]),
    "kov_Varnel_SetSyncChannel": (c_int16, [c_int32, c_int32, c_int32]),
    "kov_Varnel_GetSyncChannel": (c_int16, [c_int32, i32p]),
    "kov_Varnel_SyncStart": (c_int16, [c_int32]),
    "kov_Varnel_SyncStop": (c_int16, [c_int32]),
    "kov_Varnel_SetHardwareTrigChannel": (c_int16, [c_int32, c_int32, c_int32]),
    "kov_Varnel_GetHardwareTrigChannel": (c_int16, [c_int32, c_int32, i32p]),
}

OSTRIN: Prototypes = {
    "kov_Ostrin_Init": (c_int32, [c_int32]),
    "kov_Ostrin_GetFirmwareVersion": (c_int16, [c_int32]),
    "kov_Ostrin_GetLibVersion": (c_int16, []),
    "kov_Ostrin_GetLibDate": (None, [POINTER(c_char)]),
    "kov_Ostrin_SetMode": (c_int32, [c_int32, c_int32, c_int32]),
    "kov_Ostrin_GetMode": (c_int32, [c_int32, c_int32, i32p]),
    "kov_Ostrin_SetXOR": (c_int32, [c_int32, c_int32, c_int32]),
    "kov_Ostrin_GetXOR": (c_int32, [c_int32, c_int32, i32p]),
    "kov_Ostrin_ResetEncoder": (c_int32, [c_int32, c_int32]),
    "kov_Ostrin_Read32BitEncoder": (c_int32, [c_int32, c_int32, u32p]),
    "kov_Ostrin_GetLineStatus": (c_int32, [c_int32, c_int32, i32p, i32p, i32p]),
    "kov_Ostrin_GetIndex": (c_int32, [c_int32, c_int32, i32p]),
}

SIMULATOR: Prototypes = {
    "ulvex_sim_reset": (None, []),
    "ulvex_sim_place_module": (c_int, [c_int32, c_int32]),
    "ulvex_sim_module_at": (c_int32, [c_int32]),
    "ulvex_sim_set_firmware_version": (c_int, [c_int32, c_uint8]),
    "ulvex_sim_set_register": (c_int, [c_int32, c_uint32, c_uint32]),
    "ulvex_sim_queue_reads": (c_int, [c_int32, c_uint32, u32p, c_size_t]),
    "ulvex_sim_clear_register": (c_int, [c_int32, c_uint32]),
    "ulvex_sim_set_slot_limit": (None, [c_int32]),
    "ulvex_sim_advance": (None, [c_uint64]),
    "ulvex_sim_now": (c_uint64, []),
    "ulvex_sim_vcd_open": (c_int, [c_char_p]),
    "ulvex_sim_vcd_close": (None, []),
    "ulvex_sim_pwm_set_inputs": (c_int, [c_int32, c_uint8]),
    "ulvex_sim_pwm_get_inputs": (c_int32, [c_int32]),
    "ulvex_sim_pwm_set_trigger": (c_int, [c_int32, c_uint8]),
    "ulvex_sim_pwm_output": (c_int32, [c_int32, c_int32]),
    "ulvex_sim_pwm_fail_select": (c_int, [c_int32, c_int32]),
    "ulvex_sim_pwm_set_zero_pair": (c_int, [c_int32, c_int32]),
    "ulvex_sim_pwm_get_channel": (c_int, [c_int32, c_int32, POINTER(SimPwmChannel)]),
    "ulvex_sim_pwm_get_masks": (c_int, [c_int32, POINTER(SimPwmMasks)]),
    "ulvex_sim_encoder_set_counter": (c_int, [c_int32, c_int32, c_uint32]),
    "ulvex_sim_encoder_get_counter": (c_int, [c_int32, c_int32, u32p]),
    "ulvex_sim_encoder_set_lines": (c_int, [c_int32, c_int32, c_uint8]),
    "ulvex_sim_encoder_set_index": (c_int, [c_int32, c_int32, c_int32]),
    "ulvex_sim_encoder_move": (c_int, [c_int32, c_int32, c_int32, c_uint32]),
    "ulvex_sim_encoder_stick_lines": (c_int, [c_int32, c_int32, c_uint8, c_uint8]),
    "ulvex_sim_trace_size": (c_size_t, []),
    "ulvex_sim_trace_get": (c_int, [c_size_t, POINTER(SimAccess)]),
    "ulvex_sim_trace_read": (c_size_t, [POINTER(c_uint64), POINTER(SimAccess), c_size_t,
                                        POINTER(c_uint64)]),
    "ulvex_sim_trace_clear": (None, []),
    "ulvex_sim_trace_set_capacity": (None, [c_size_t]),
    "ulvex_sim_trace_dropped": (c_uint64, []),
    "ulvex_sim_trace_enable": (None, [c_int32]),
    "ulvex_sim_trace_get_settings": (c_int, [POINTER(SimTraceSettings)]),
    "ulvex_sim_trace_format": (c_size_t, [c_size_t, POINTER(c_char), c_size_t]),
    "ulvex_sim_trace_write": (c_int, [c_char_p]),
    "ulvex_sim_trace_file_decode": (ctypes.c_int64, [c_char_p, c_int32, SimLineSink,
                                                     ctypes.c_void_p, POINTER(c_char), c_size_t]),
    "ulvex_sim_trace_replay": (c_int, [c_char_p, c_char_p, POINTER(SimReplayReport),
                                       POINTER(c_char), c_size_t]),
    "ulvex_sim_record_start": (c_int, [c_size_t]),
    "ulvex_sim_record_stop": (None, []),
    "ulvex_sim_record_read": (c_size_t, [c_uint64, POINTER(SimChange), c_size_t]),
    "ulvex_sim_record_seek": (c_uint64, [c_uint64]),
    "ulvex_sim_record_get_info": (c_int, [POINTER(SimRecordInfo)]),
    "ulvex_sim_signal_name": (c_int, [c_int32, c_int32, c_int32, c_char_p, c_size_t]),
    "ulvex_sim_on_stop": (None, [c_void_p]),
    "ulvex_sim_load_config": (c_int, [c_char_p]),
    "ulvex_sim_config_error": (c_size_t, [POINTER(c_char), c_size_t]),
    "ulvex_sim_output_state": (c_int32, [POINTER(c_char), c_size_t]),
    "ulvex_sim_session_use": (c_int, [c_char_p, c_int32]),
    "ulvex_sim_session_save": (c_int, []),
}

HELPERS: Prototypes = {
    "kov_plan_duty_count": (TimingPlan, [c_uint32, c_uint32]),
    "kov_plan_duty": (TimingPlan, [c_uint32, c_uint32]),
    "kov_plan_duty_deci": (TimingPlan, [c_uint32, c_uint32]),
    "kov_plan_duty_float": (TimingPlan, [c_float, c_float]),
    "kov_status_text_of": (StatusText, [c_int32, c_int32]),
    "kov_export_status_text": (StatusText, [c_char_p, c_int32]),
    "kov_tracker_start": (None, [POINTER(PositionTracker), c_uint32]),
    "kov_tracker_update": (c_int64, [POINTER(PositionTracker), c_uint32]),
    "kov_encoder_mode_name": (c_char_p, [c_int32]),
}


def text_of(function: Callable, *args: object) -> str:
    """The text a snprintf-like function of the control API gives: asks for
    its length, then fills a buffer of that size."""
    size = function(*args, None, 0) + 1
    buffer = ctypes.create_string_buffer(size)
    function(*args, buffer, size)
    return buffer.value.decode("utf-8", "replace")


def pending_config_error(sdk: ctypes.CDLL) -> Optional[str]:
    """The faults of a configuration the simulated backplane holds pending,
    or None (also for an SDK without the control API)."""
    check = getattr(sdk, "ulvex_sim_config_error", None)
    if check is None or check(None, 0) == 0:
        return None
    return text_of(check)


def declare(library: ctypes.CDLL, prototypes: Prototypes) -> None:
    """Sets every function's result and argument types. A function the
    library lacks is left out; calling it raises AttributeError."""
    for name, (restype, argtypes) in prototypes.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            continue
        function.restype = restype
        function.argtypes = argtypes


class Natives:
    """The libraries of this process, loaded on first use. unload_drivers()
    drops the two drivers, so the next use loads them again with fresh
    tables."""

    def __init__(self, loader: Callable = _loader.load) -> None:
        self._loader = loader
        self._libraries: dict[str, ctypes.CDLL] = {}
        self.paths: dict[str, str] = {}

    def _get(self, base: str, prototypes: Prototypes) -> ctypes.CDLL:
        library = self._libraries.get(base)
        if library is None:
            if base in ("kov_Varnel", "kov_Ostrin"):
                # A faulty ULVEX_SIM_CONFIG would end the process at the
                # drivers' first port access; raise it here instead.
                faults = pending_config_error(self.sdk())
                if faults is not None:
                    raise ConfigError(faults)
            library, path = self._loader(base, global_symbols=(base == "UlvexSDK"))
            declare(library, prototypes)
            self._libraries[base] = library
            self.paths[base] = path
        return library

    def sdk(self) -> ctypes.CDLL:
        return self._get("UlvexSDK", SIMULATOR)

    def varnel(self) -> ctypes.CDLL:
        return self._get("kov_Varnel", VARNEL)

    def ostrin(self) -> ctypes.CDLL:
        return self._get("kov_Ostrin", OSTRIN)

    def helpers(self) -> ctypes.CDLL:
        return self._get("kov_helpers", HELPERS)

    def unload_drivers(self) -> None:
        for base in ("kov_Varnel", "kov_Ostrin"):
            library = self._libraries.pop(base, None)
            self.paths.pop(base, None)
            if library is not None:
                _loader.unload(library)


natives = Natives()
