"""The package's constants and structures against the headers as the C
compiler sees them (tests/header_values.c)."""
import ctypes
import os
import subprocess

import pytest

import kov
from kov import _constants, _native

# Python enum -> the C prefix of its members.
ENUMS = {
    kov.VarnelStatus: "KOV_VARNEL_", kov.CountMode: "KOV_VARNEL_COUNT_MODE_",
    kov.TriggerMode: "KOV_VARNEL_TRIGGER_", kov.OstrinStatus: "KOV_OSTRIN_",
    kov.EncoderMode: "KOV_OSTRIN_MODE_", kov.Library: "KOV_LIBRARY_", kov.Module: "ULVEX_SIM_",
    kov.AccessKind: "ULVEX_SIM_", kov.Signal: "ULVEX_SIM_SIGNAL_",
}
STRUCTURES = {
    "ulvex_sim_access": _native.SimAccess, "ulvex_sim_trace_settings": _native.SimTraceSettings, "ulvex_sim_pwm_channel": _native.SimPwmChannel,
    "ulvex_sim_pwm_masks": _native.SimPwmMasks, "ulvex_sim_change": _native.SimChange,
    "ulvex_sim_record_info": _native.SimRecordInfo, "kov_timing_plan": _native.TimingPlan,
    "kov_status_text": _native.StatusText, "kov_position_tracker": _native.PositionTracker,
}


@pytest.fixture(scope="module")
def compiled():
    program = os.environ.get("KOV_HEADER_VALUES")
    if not program:
        pytest.skip("KOV_HEADER_VALUES names no header_values program")
    values = {"const": {}, "size": {}, "field": {}}
    for line in subprocess.run([program], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        kind, name, value = line.split()
        values[kind][name] = int(value)
    return values


def test_every_enum_member_is_the_compilers_value(compiled):
    consts = compiled["const"]
    for enum, prefix in ENUMS.items():
        for member in enum:
            assert consts[prefix + member.name] == member.value, (enum.__name__, member.name)


def test_every_compiled_constant_is_in_the_package(compiled):
    in_package = {prefix + m.name: m.value for enum, prefix in ENUMS.items() for m in enum}
    for name, value in vars(_constants).items():
        if isinstance(value, int) and name.isupper():
            c_name = ("ULVEX_" + name) if name.startswith("SIM_") else ("KOV_" + name)
            in_package[c_name] = value
    missing = {n: v for n, v in compiled["const"].items() if in_package.get(n) != v}
    assert missing == {}


def test_structures_have_the_c_layout(compiled):
    for c_name, structure in STRUCTURES.items():
        assert ctypes.sizeof(structure) == compiled["size"][c_name], c_name
        for field, _ in structure._fields_:
            assert getattr(structure, field).offset == compiled["field"][f"{c_name}.{field}"], \
                (c_name, field)
        names = {k.split(".")[1] for k in compiled["field"] if k.startswith(c_name + ".")}
        assert names == {f for f, _ in structure._fields_}, c_name
