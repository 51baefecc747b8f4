"""Every test starts from the backplane's default layout (a PWM module in
slot 2, an encoder module in slot 4), freshly loaded drivers and an empty
trace."""
import pytest

import kov


@pytest.fixture
def sim():
    with kov.Simulator(fresh_drivers=True) as simulator:
        simulator.trace_clear()
        yield simulator
