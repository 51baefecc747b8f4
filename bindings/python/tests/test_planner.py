"""The helper library's timing planner against what the simulated module
latches for the same request, and the position tracker."""
from dataclasses import dataclass
from typing import Callable

import pytest

import kov

pwm = kov.Varnel(2)


@dataclass
class Request:
    form: str
    plan: Callable[..., kov.Plan]
    set: Callable[..., None]
    a: float
    b: float


REQUESTS = [
    Request("duty 1 kHz 25 %", kov.plan_duty, pwm.set_duty, 1000, 25),
    Request("duty 3 Hz 50 % (prescaler)", kov.plan_duty, pwm.set_duty, 3, 50),
    Request("deci 0.7 Hz 33.3 %", kov.plan_duty_deci, pwm.set_duty_deci, 7, 333),
    Request("float 0.7 Hz 50 %", kov.plan_duty_float, pwm.set_duty_float, 0.7, 50.0),
    Request("count 8,388,608 + 1 us", kov.plan_duty_count, pwm.set_duty_count, 8_388_608, 1),
]


@pytest.mark.parametrize("request_", REQUESTS, ids=lambda r: r.form)
def test_a_plan_is_what_the_module_latches(sim, request_):
    plan = request_.plan(request_.a, request_.b)
    assert plan.ok
    request_.set(5, request_.a, request_.b)
    latched = sim.pwm_channel(2, 5)
    # A prescaled count of 65,536 reaches the registers as 0.
    assert (latched.prescaler, latched.high_count, latched.low_count) == \
        (plan.prescaler, plan.high_count & 0xFFFF, plan.low_count & 0xFFFF)
    assert plan.count_us == 1 << plan.prescaler


def test_a_refused_plan_carries_the_drivers_status(sim):
    plan = kov.plan_duty(1000, 101)
    assert (plan.ok, plan.status) == (False, kov.VarnelStatus.ERR_LOW_COUNT)
    with pytest.raises(kov.VarnelError) as caught:
        pwm.set_duty(0, 1000, 101)
    assert caught.value.code == plan.status


def test_achieved_values_and_errors():
    plan = kov.plan_duty_float(0.7, 50)
    # The driver truncates the float 0.7 to 6 tenths of a hertz.
    assert plan.requested_frequency_hz == pytest.approx(0.7, rel=1e-6)
    assert plan.achieved_frequency_hz == pytest.approx(0.600004, rel=1e-6)
    assert plan.frequency_error_hz == pytest.approx(plan.achieved_frequency_hz -
                                                    plan.requested_frequency_hz)


def test_the_tracker_carries_the_counter_across_its_wrap():
    tracker = kov.PositionTracker(0xFFFF_FFF0)
    assert tracker.position == -16
    assert tracker.update(0x10) == 16
    assert tracker.update(0xFFFF_FFFF) == -1


def test_mode_names():
    assert [kov.encoder_mode_name(m) for m in kov.EncoderMode] == \
        ["Stop", "CW/CCW", "Pulse/Dir", "A/B Phase"]
    assert kov.encoder_mode_name(4) is None


def test_a_pair_written_as_zero_is_flagged(sim):
    from kov import _constants as c
    plan = kov.plan_duty_count(8_388_608, 8_388_608)  # 65,536 counts of 128 us each
    assert plan.zero_pairs == c.ZERO_PAIR_HIGH_FULL_AS_NONE | c.ZERO_PAIR_LOW_FULL_AS_NONE
    assert kov.plan_duty(1000, 50).zero_pairs == 0
    sim.set_zero_pair(2, c.SIM_ZERO_PAIR_FULL)
    with pytest.raises(kov.SimulatorError, match="ulvex_sim_pwm_set_zero_pair"):
        sim.set_zero_pair(2, 2)
