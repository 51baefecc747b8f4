"""Arguments out of their C range are refused in Python, before any call:
ctypes itself would keep their low bits."""
import pytest

import kov

pwm, enc = kov.Varnel(2), kov.Ostrin(4)

REFUSED = [
    # (call, error, what the message names)
    (lambda: pwm.set_duty(0, 2**32 + 1000, 50), ValueError, "hz = 4294968296"),
    (lambda: pwm.set_duty(0, 1000, -1), ValueError, "percent = -1"),
    (lambda: pwm.set_duty_count(2**31, 100, 100), ValueError, "channel = 2147483648"),
    (lambda: pwm.set_duty_deci(0, 10, 2**32), ValueError, "tenths_percent"),
    (lambda: pwm.set_duty_float(0, 1e39, 50), ValueError, "hz = 1e+39"),
    (lambda: pwm.set_duty_float(0, "1000", 50), TypeError, "hz must be a number"),
    (lambda: pwm.set_duty(0, 1000.0, 50), TypeError, "hz must be an integer, not float"),
    (lambda: pwm.burst(0, -5), ValueError, "count = -5"),
    (lambda: kov.Varnel(-(2**31) - 1), ValueError, "slot"),
    (lambda: enc.set_mode(0, 2**31), ValueError, "mode = 2147483648"),
    (lambda: enc.count(None), TypeError, "axis must be an integer"),
]


@pytest.mark.parametrize("call,error,names", REFUSED, ids=[r[2] for r in REFUSED])
def test_refused_before_any_port_access(sim, call, error, names):
    with pytest.raises(error, match=names.replace("+", r"\+")):
        call()
    assert sim.trace() == []


def test_the_extremes_of_a_range_reach_the_driver(sim):
    pwm.set_duty(0, 2**32 - 1, 50)  # above 1 MHz: both counts 0, as the driver rules
    latched = sim.pwm_channel(2, 0)
    assert (latched.high_count, latched.low_count) == (0, 0)
    with pytest.raises(kov.VarnelError, match="ERR_CHANNEL"):
        pwm.start(-(2**31))
    sim.trace_clear()
    try:
        pwm.set_duty_float(0, 3.4e38, 50)  # finite and a float: the driver judges it
    except kov.VarnelError:
        pass
    assert sim.trace() != []
