"""Every export of both drivers through the binding: its success path with
what reached the simulated module, and its failing path with the status,
its name and text."""
import math
from dataclasses import dataclass, field
from typing import Any, Callable, Optional

import pytest

import kov
from kov import CountMode, EncoderMode, TriggerMode

PWM, ENC, EMPTY = 2, 4, 3
pwm, enc = kov.Varnel(PWM), kov.Ostrin(ENC)


def nothing(sim):
    return None


@dataclass
class Case:
    export: str
    call: Callable[[kov.Simulator], Any]
    returns: Any = None
    setup: Callable[[kov.Simulator], Any] = nothing
    # What the module holds afterwards, read from the simulator, and its value.
    state: Optional[Callable[[kov.Simulator], Any]] = None
    expect: Any = None


def channel(n):
    return lambda sim: sim.pwm_channel(PWM, n)


def timing(high, low, prescaler=0):
    return lambda ch: (ch.high_count, ch.low_count, ch.prescaler) == (high, low, prescaler)


SUCCESS = [
    Case("kov_Varnel_Init", lambda s: pwm.init(),
         state=lambda s: s.trace()[-1], expect=kov.Access(kov.AccessKind.WRITE, 0x3000, 0)),
    Case("kov_Varnel_GetFirmwareVersion", lambda s: pwm.firmware_version(), 0x12,
         setup=lambda s: s.set_firmware(PWM, 0x12)),
    Case("kov_Varnel_GetLibVersion", lambda s: kov.Varnel.lib_version(), 0x1005),
    Case("kov_Varnel_GetLibDate", lambda s: kov.Varnel.lib_date(), "Jul 30 2009"),
    Case("kov_Varnel_GetDI", lambda s: pwm.digital_inputs(),
         kov.DigitalInputs(0x09, (True, False, False, True, False, False, False, False)),
         setup=lambda s: s.set_inputs(PWM, 0x09)),
    Case("kov_Varnel_SetPWMDutyCount", lambda s: pwm.set_duty_count(0, 300, 700),
         state=channel(0), expect=timing(300, 700)),
    Case("kov_Varnel_SetPWMDutyCount", lambda s: pwm.set_duty_count(7, 8_388_608, 131_072),
         state=channel(7), expect=timing(65536 & 0xFFFF, 1024, 7)),
    Case("kov_Varnel_SetPWMDuty", lambda s: pwm.set_duty(0, 1000, 25),
         state=channel(0), expect=timing(250, 750)),
    Case("kov_Varnel_SetPWMDutyDeci", lambda s: pwm.set_duty_deci(1, 10_000, 250),
         state=channel(1), expect=timing(250, 750)),
    Case("kov_Varnel_SetPWMDutyFloat", lambda s: pwm.set_duty_float(2, 500.0, 12.5),
         state=channel(2), expect=timing(250, 1750)),
    Case("kov_Varnel_SetBurstCount", lambda s: pwm.burst(1, 3),
         setup=lambda s: pwm.count_mode(1, CountMode.BURST),
         state=channel(1), expect=lambda ch: ch.burst_count == 3),
    Case("kov_Varnel_SetPWMCountMode", lambda s: pwm.count_mode(1, CountMode.BURST),
         state=channel(1), expect=lambda ch: (ch.count_mode, ch.burst_count) == (1, 1)),
    Case("kov_Varnel_PWMStart", lambda s: pwm.start(0),
         state=channel(0), expect=lambda ch: (ch.starts, ch.enable) == (1, True)),
    Case("kov_Varnel_PWMStop", lambda s: pwm.stop(0),
         setup=lambda s: (pwm.set_duty(0, 1000, 50), pwm.start(0), s.advance(100)),
         state=lambda s: (s.output(PWM, 0), s.pwm_channel(PWM, 0).enable), expect=(0, True)),
    Case("kov_Varnel_SetSyncChannel", lambda s: pwm.sync(2),
         state=lambda s: s.pwm_masks(PWM).sync_mask, expect=0x04),
    Case("kov_Varnel_GetSyncChannel", lambda s: pwm.sync_group(),
         (False, False, True, True, False, False, False, False),
         setup=lambda s: (pwm.sync(2), pwm.sync(3), pwm.sync(5), pwm.sync(5, False))),
    Case("kov_Varnel_SyncStart", lambda s: pwm.sync_start(),
         state=lambda s: s.pwm_masks(PWM).sync_starts, expect=1),
    Case("kov_Varnel_SyncStop", lambda s: pwm.sync_stop(),
         state=lambda s: s.pwm_masks(PWM).sync_stops, expect=1),
    Case("kov_Varnel_SetHardwareTrigChannel", lambda s: pwm.trigger(4, TriggerMode.MODE1),
         state=lambda s: s.pwm_masks(PWM).trigger1_mask, expect=0x10),
    Case("kov_Varnel_GetHardwareTrigChannel", lambda s: pwm.trigger_mode(4), TriggerMode.MODE2,
         setup=lambda s: pwm.trigger(4, TriggerMode.MODE2)),
    Case("kov_Ostrin_Init", lambda s: enc.init(),
         state=lambda s: s.trace()[0], expect=kov.Access(kov.AccessKind.READ, 0x4000, 0x32)),
    Case("kov_Ostrin_GetFirmwareVersion", lambda s: enc.firmware_version(), 0x21,
         setup=lambda s: s.set_firmware(ENC, 0x21)),
    Case("kov_Ostrin_GetLibVersion", lambda s: kov.Ostrin.lib_version(), 0x1006),
    Case("kov_Ostrin_GetLibDate", lambda s: kov.Ostrin.lib_date(), "Sep 16 2009"),
    Case("kov_Ostrin_SetMode", lambda s: enc.set_mode(0, EncoderMode.AB_PHASE),
         setup=lambda s: s.set_counter(ENC, 0, 55),
         state=lambda s: (enc.mode(0), s.counter(ENC, 0)), expect=(EncoderMode.AB_PHASE, 0)),
    Case("kov_Ostrin_GetMode", lambda s: enc.mode(1), EncoderMode.PULSE_DIR,
         setup=lambda s: enc.set_mode(1, EncoderMode.PULSE_DIR)),
    Case("kov_Ostrin_SetXOR", lambda s: enc.set_xor(2, True),
         state=lambda s: enc.xor(2), expect=True),
    Case("kov_Ostrin_GetXOR", lambda s: enc.xor(0), False),
    Case("kov_Ostrin_ResetEncoder", lambda s: enc.reset(1),
         setup=lambda s: s.set_counter(ENC, 1, 77), state=lambda s: s.counter(ENC, 1), expect=0),
    Case("kov_Ostrin_Read32BitEncoder", lambda s: enc.count(1), 0xFFFF_FFFE,
         setup=lambda s: s.set_counter(ENC, 1, 0xFFFF_FFFE)),
    Case("kov_Ostrin_GetLineStatus", lambda s: enc.lines(2), kov.Lines(True, False, True),
         setup=lambda s: s.set_lines(ENC, 2, s.LINE_FIRST | s.LINE_INDEX)),
    Case("kov_Ostrin_GetIndex", lambda s: enc.index(2), True,
         setup=lambda s: s.set_index(ENC, 2, 1)),
]


@pytest.mark.parametrize("case", SUCCESS, ids=lambda c: c.export)
def test_success(sim, case):
    case.setup(sim)
    assert case.call(sim) == case.returns
    if case.state is not None:
        got = case.state(sim)
        assert case.expect(got) if callable(case.expect) else got == case.expect, got


def test_every_export_has_a_success_case():
    declared = set(kov._native.VARNEL) | set(kov._native.OSTRIN)
    assert declared == {c.export for c in SUCCESS}


@dataclass
class Failure:
    export: str
    call: Callable[[kov.Simulator], Any]
    status: int
    name: str
    setup: Callable[[kov.Simulator], Any] = nothing
    error: type = kov.VarnelError


def beyond(make, slot):
    """An object whose slot is past the range its constructor accepts, for
    the driver's own answer to it."""
    made = make(0)
    made.slot = slot
    return made


FAILURES = [
    Failure("kov_Varnel_Init", lambda s: beyond(kov.Varnel, 8).init(), -2, "ERR_SLOT"),
    Failure("kov_Varnel_GetFirmwareVersion", lambda s: kov.Varnel(EMPTY).firmware_version(), -1,
            "ERR_MODULE_ID"),
    Failure("kov_Varnel_GetDI", lambda s: kov.Varnel(ENC).digital_inputs(), -1, "ERR_MODULE_ID"),
    Failure("kov_Varnel_SetPWMDutyCount", lambda s: pwm.set_duty_count(0, 8_388_609, 0), -5,
            "ERR_HIGH_COUNT"),
    Failure("kov_Varnel_SetPWMDuty", lambda s: pwm.set_duty(0, 1000, 101), -6, "ERR_LOW_COUNT"),
    Failure("kov_Varnel_SetPWMDutyDeci", lambda s: pwm.set_duty_deci(0, 0, 500), -5,
            "ERR_HIGH_COUNT"),
    Failure("kov_Varnel_SetPWMDutyFloat", lambda s: pwm.set_duty_float(0, math.nan, 50), -5,
            "ERR_HIGH_COUNT"),
    Failure("kov_Varnel_SetBurstCount", lambda s: pwm.burst(8, 3), -3, "ERR_CHANNEL"),
    Failure("kov_Varnel_SetPWMCountMode", lambda s: pwm.count_mode(0, CountMode.BURST), -4,
            "ERR_CHANNEL_SELECT", setup=lambda s: s.fail_select(PWM, 1)),
    Failure("kov_Varnel_PWMStart", lambda s: kov.Varnel(EMPTY).start(0), -1, "START_FAILED"),
    Failure("kov_Varnel_PWMStop", lambda s: pwm.stop(-1), -3, "ERR_CHANNEL"),
    Failure("kov_Varnel_SetSyncChannel", lambda s: beyond(kov.Varnel, -1).sync(0), -2,
            "ERR_SLOT"),
    Failure("kov_Varnel_GetSyncChannel", lambda s: kov.Varnel(EMPTY).sync_group(), -1,
            "ERR_MODULE_ID"),
    Failure("kov_Varnel_SyncStart", lambda s: beyond(kov.Varnel, 8).sync_start(), -2,
            "ERR_SLOT"),
    Failure("kov_Varnel_SyncStop", lambda s: kov.Varnel(EMPTY).sync_stop(), -1, "ERR_MODULE_ID"),
    Failure("kov_Varnel_SetHardwareTrigChannel", lambda s: pwm.trigger(4, 3), -1,
            "BAD_TRIGGER_MODE"),
    Failure("kov_Varnel_GetHardwareTrigChannel", lambda s: pwm.trigger_mode(4), -1,
            "BOTH_TRIGGER_BITS",
            setup=lambda s: (s.set_register(PWM, 3, 0x10), s.set_register(PWM, 4, 0x10))),
    # The same -1 with the mode untouched: no module.
    Failure("kov_Varnel_GetHardwareTrigChannel", lambda s: kov.Varnel(EMPTY).trigger_mode(4), -1,
            "ERR_MODULE_ID"),
    Failure("kov_Ostrin_Init", lambda s: kov.Ostrin(PWM).init(), -1, "ERR_MODULE_ID",
            error=kov.OstrinError),
    Failure("kov_Ostrin_GetFirmwareVersion", lambda s: beyond(kov.Ostrin, 8).firmware_version(),
            -2,
            "ERR_SLOT", error=kov.OstrinError),
    Failure("kov_Ostrin_SetMode", lambda s: enc.set_mode(0, 4), -4, "ERR_VALUE",
            error=kov.OstrinError),
    Failure("kov_Ostrin_GetMode", lambda s: enc.mode(3), -3, "ERR_CHANNEL", error=kov.OstrinError),
    Failure("kov_Ostrin_SetXOR", lambda s: enc.set_xor(0, 2), -4, "ERR_VALUE",
            error=kov.OstrinError),
    Failure("kov_Ostrin_GetXOR", lambda s: kov.Ostrin(EMPTY).xor(0), -1, "ERR_MODULE_ID",
            error=kov.OstrinError),
    Failure("kov_Ostrin_ResetEncoder", lambda s: enc.reset(-1), -3, "ERR_CHANNEL",
            error=kov.OstrinError),
    Failure("kov_Ostrin_Read32BitEncoder", lambda s: enc.count(0), -2, "ERR_SLOT",
            setup=lambda s: s.set_slot_limit(3), error=kov.OstrinError),
    Failure("kov_Ostrin_GetLineStatus", lambda s: kov.Ostrin(EMPTY).lines(0), -1,
            "ERR_MODULE_ID", error=kov.OstrinError),
    Failure("kov_Ostrin_GetIndex", lambda s: enc.index(3), -3, "ERR_CHANNEL",
            error=kov.OstrinError),
]


@pytest.mark.parametrize("case", FAILURES, ids=lambda c: f"{c.export}-{c.name}")
def test_failure(sim, case):
    case.setup(sim)
    with pytest.raises(case.error) as caught:
        case.call(sim)
    error = caught.value
    assert (error.function, error.status, error.name) == (case.export, case.status, case.name)
    assert error.text and str(error) == f"{case.export}: {case.status} {case.name}: {error.text}"
    library = kov.VarnelStatus if case.error is kov.VarnelError else kov.OstrinStatus
    assert error.code == library(case.status)


def test_a_slot_out_of_range_reaches_no_port():
    with kov.Simulator() as sim:
        sim.trace_clear()
        for call in (lambda: kov.Varnel(8).set_duty(0, 1000, 50),
                     lambda: kov.Ostrin(-1).count(0)):
            with pytest.raises(kov.KovError):
                call()
        assert sim.trace() == []
