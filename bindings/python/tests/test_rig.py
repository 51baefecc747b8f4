"""What a test rig's script leans on: slots checked when the object is
made, outputs stopped when a block ends, the count signed, the backplane
scanned without a write."""
import pytest

import kov
from kov import AccessKind, EncoderMode, Module, TriggerMode

PWM, ENC = 2, 4


@pytest.mark.parametrize("make,error", [
    (kov.Varnel, kov.VarnelError),
    (kov.Ostrin, kov.OstrinError),
])
@pytest.mark.parametrize("slot", [-1, 8, 9])
def test_a_slot_out_of_range_is_refused_when_the_object_is_made(sim, make, error, slot):
    with pytest.raises(error) as caught:
        make(slot)
    assert (caught.value.status, caught.value.name) == (-2, "ERR_SLOT")
    assert sim.trace() == []


def test_a_block_stops_every_channel_also_when_it_fails(sim):
    with pytest.raises(RuntimeError, match="the script failed"):
        with kov.Varnel(PWM) as pwm:
            for channel in (0, 5):
                pwm.set_duty(channel, 1000, 50)
                pwm.start(channel)
            pwm.set_duty(3, 1000, 50)
            pwm.trigger(3, TriggerMode.MODE1)
            sim.advance(200)
            assert sim.output(PWM, 0) == 1 and sim.output(PWM, 5) == 1
            raise RuntimeError("the script failed")
    sim.trigger_pulse(PWM, 50)  # would start channel 3, were it still armed
    sim.advance(2000)
    assert [sim.output(PWM, channel) for channel in range(8)] == [0] * 8
    assert [sim.pwm_channel(PWM, c).starts for c in (0, 3, 5)] == [1, 0, 1]
    assert sim.pwm_masks(PWM).trigger1_mask == 0


def test_a_block_raises_a_failing_stop_when_nothing_else_failed(sim):
    sim.place(PWM, Module.EMPTY)
    sim.trace_clear()
    with pytest.raises(kov.VarnelError) as caught:
        with kov.Varnel(PWM):
            pass
    # The first call's failure (its -1 for a missing module); every call was tried.
    assert (caught.value.function, caught.value.status) == ("kov_Varnel_SetHardwareTrigChannel", -1)
    assert len(sim.trace()) == 2 * 8  # each call's one read of the identification register


def test_the_count_signed_and_as_the_module_holds_it(sim):
    enc = kov.Ostrin(ENC)
    enc.set_mode(0, EncoderMode.AB_PHASE)
    sim.move(ENC, 0, -400, 100_000)
    sim.advance(10_000)
    assert (enc.signed_count(0), enc.count(0)) == (-400, 2**32 - 400)


def test_scan_reads_every_slot_without_a_write(sim):
    sim.place(6, Module.ENCODER)
    sim.set_firmware(6, 0x21)
    sim.set_slot_limit(5)
    sim.trace_clear()
    found = kov.scan()
    assert [(s.slot, s.module) for s in found] == [
        (0, "empty"), (1, "empty"), (2, "pwm"), (3, "empty"), (4, "enc"), (5, "empty"),
        (6, "enc-above-limit"), (7, "empty")]
    assert found[6].firmware == 0x21 and found[0].firmware is None
    assert all(access.kind != AccessKind.WRITE for access in sim.trace())
