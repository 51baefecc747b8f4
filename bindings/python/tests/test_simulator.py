"""A simulator session through the binding: motion, the trigger and a
recorded span with its timing diagram; faults and scripted reads; the trace
raw and decoded; settings; fresh driver tables."""
import os
import subprocess
import sys

import pytest

import kov
from kov import EncoderMode, Module, Signal, TriggerMode

PWM, ENC = 2, 4
pwm, enc = kov.Varnel(PWM), kov.Ostrin(ENC)


def test_motion_and_trigger_over_a_recorded_span(sim, tmp_path):
    pwm.set_duty(4, 1000, 50)
    pwm.trigger(4, TriggerMode.MODE1)
    enc.set_mode(0, EncoderMode.AB_PHASE)
    sim.advance(100)
    with sim.recording() as rec:
        sim.move(ENC, 0, 100, 100_000)  # 100 A/B steps, one every 10 us
        sim.trigger_pulse(PWM, 50)  # rises at 100 us, falls at 150 us
        sim.advance_to(2000)

    assert (rec.start, rec.end, rec.dropped) == (100, 2000, 0)
    assert rec.edges(PWM, Signal.PWM_TRIGGER) == [(100, 1), (150, 0)]
    assert rec.edges(PWM, Signal.PWM_OUTPUT, 4) == [(100, 1), (600, 0), (1100, 1), (1600, 0)]
    assert rec.waveform(PWM, Signal.PWM_OUTPUT, 3) == [(100, 0)]  # its start value only
    counts = rec.edges(ENC, Signal.ENCODER_COUNT, 0)
    assert counts[0] == (110, 1) and counts[-1] == (1100, 100) and len(counts) == 100
    assert enc.count(0) == 100
    assert all(c.initial for c in rec.changes[:17 + 12])

    pytest.importorskip("matplotlib")
    for name, magic in (("timing.png", b"\x89PNG"), ("timing.svg", b"<?xml")):
        rec.plot(tmp_path / name, signals=[(PWM, Signal.PWM_TRIGGER, 0),
                                           (PWM, Signal.PWM_OUTPUT, 4),
                                           (ENC, Signal.ENCODER_COUNT, 0)])
        assert (tmp_path / name).read_bytes().startswith(magic)


def test_a_small_record_keeps_the_newest_and_counts_the_dropped(sim):
    pwm.set_duty_count(0, 1, 1)
    pwm.start(0)
    rec = sim.record_span(100, capacity=20)  # start values, then edges at 1 to 100 us
    assert rec.dropped == 17 + 12 + 100 - 20
    assert [c.sequence for c in rec.changes] == list(range(rec.dropped, rec.dropped + 20))
    assert sim.changes(since=95) == rec.changes[-6:]  # the edges at 95 to 100 us
    info = sim.record_info()
    assert (info.capacity, info.recording, info.next) == (20, False, rec.dropped + 20)
    with pytest.raises(kov.SimulatorError):
        sim.record_start(2**40)


def test_faults_and_scripted_reads(sim):
    sim.fail_select(PWM, -1)
    with pytest.raises(kov.VarnelError, match="ERR_CHANNEL_SELECT"):
        pwm.count_mode(0, 1)
    sim.fail_select(PWM, 0)
    sim.queue_reads(PWM, 0, [0x00])  # the next identification read finds no module
    with pytest.raises(kov.VarnelError, match="ERR_MODULE_ID"):
        pwm.init()
    pwm.init()
    sim.set_register(PWM, 6, 0x5A)
    assert pwm.firmware_version() == 0x5A
    sim.clear_register(PWM, 6)
    assert pwm.firmware_version() == 1
    sim.stick_lines(ENC, 1, sim.LINE_SECOND, sim.LINE_SECOND)
    assert enc.lines(1) == kov.Lines(False, True, False)
    with pytest.raises(kov.SimulatorError, match="ulvex_sim_encoder_stick_lines"):
        sim.stick_lines(ENC, 3, 0, 0)


def test_the_trace_raw_and_in_words(sim, tmp_path):
    pwm.start(1)
    assert sim.trace()[:3] == [kov.Access(kov.AccessKind.READ, 0x3000, 0x64)] * 2 + \
        [kov.Access(kov.AccessKind.WRITE, 0x3007, 0x02)]
    text = sim.trace_text()
    assert text[0] == "slot 2 PWM R r0 id: 0x64" and text[-1] == "slot 2 PWM W r15 start"
    sim.trace_write(tmp_path / "trace.txt")
    assert (tmp_path / "trace.txt").read_text().splitlines() == text
    _, _, cursor = sim.trace_read(2**64 - 1)  # from now on
    pwm.start(1)
    entries, missed, cursor = sim.trace_read(cursor)
    assert (entries, missed) == (sim.trace()[len(text):], 0)
    assert sim.trace_read(cursor) == ([], 0, cursor)
    sim.trace_set_capacity(2)
    pwm.start(1)
    assert len(sim.trace()) == 2 and sim.trace_dropped() > 0
    assert sim.trace_settings() == kov.TraceSettings(2, True, 2, sim.trace_dropped())
    sim.trace_enable(False)
    sim.trace_clear()
    pwm.start(1)
    assert sim.trace() == []


def test_layout_settings_and_the_waveform_file(sim, tmp_path):
    sim.load_config("slot0=encoder; slot0.firmware=0x21; slot2=empty; slot_limit=5")
    assert [sim.module_at(s) for s in (0, 2, 4)] == [Module.ENCODER, Module.EMPTY, Module.ENCODER]
    assert kov.Ostrin(0).firmware_version() == 0x21
    with pytest.raises(kov.SimulatorError, match="ulvex_sim_load_config"):
        sim.load_config("slot2=pwmm")
    assert sim.module_at(0) == Module.ENCODER  # a refused configuration changes nothing
    with pytest.raises(kov.SimulatorError):
        sim.place(8, Module.PWM)
    sim.place(2, Module.PWM)
    sim.vcd_open(tmp_path / "run.vcd")
    sim.advance(10)
    sim.vcd_close()
    assert (tmp_path / "run.vcd").read_text().startswith("$version")
    assert sim.now == 10


@pytest.mark.parametrize("reload,prescaler", [(False, 3), (True, 0)],
                         ids=["same tables", "reloaded"])
def test_reloaded_drivers_start_from_empty_tables(sim, reload, prescaler):
    pwm.set_duty(0, 1, 50)  # 500,000 us halves: prescaler 3 in the channel table
    sim.reset()
    sim.place(PWM, Module.PWM)
    if reload:
        kov.reload_drivers()
    pwm.start(0)  # writes the configuration byte from the table
    assert sim.pwm_channel(PWM, 0).prescaler == prescaler


def test_an_sdk_without_the_control_api_is_no_simulator():
    plain = os.environ.get("KOV_PLAIN_SDK_DIR")
    if not plain:
        pytest.skip("KOV_PLAIN_SDK_DIR names no SDK without the control API")
    result = subprocess.run(
        [sys.executable, "-c", "import kov\ntry:\n kov.Simulator()\nexcept kov.NoSimulator as e:"
                               "\n print(e)\nprint(kov.Varnel.lib_version())"],
        env={**os.environ, "KOV_LIBRARY_PATH": plain}, capture_output=True, text=True,
        check=True)
    lines = result.stdout.splitlines()
    assert "it is not the simulated backplane" in lines[0] and plain in lines[0]
    assert lines[1] == str(0x1005)  # the drivers still load over that SDK


def test_every_control_call_of_the_simulator_is_wrapped():
    source_dir = os.environ.get("KOV_SOURCE_DIR")
    if not source_dir:
        pytest.skip("KOV_SOURCE_DIR names no source tree")
    exports = [line.split()[0] for line in
               open(os.path.join(source_dir, "sim", "UlvexSDK.def"), encoding="ascii")
               if line.strip().startswith("ulvex_sim_")]
    wrapped = "".join(open(module.__file__, encoding="utf-8").read()
                      for module in (kov.simulator, kov._native))
    assert [e for e in exports if e not in kov._native.SIMULATOR] == []
    assert [e for e in exports if f'"{e}"' not in wrapped and f".{e}(" not in wrapped] == []


def run_python(code, **environment):
    return subprocess.run([sys.executable, "-c", code], env={**os.environ, **environment},
                          capture_output=True, text=True)


def test_a_faulty_configuration_is_raised_rather_than_ending_the_program():
    result = run_python(
        "import kov\n"
        "for make in (kov.Simulator, lambda: kov.Varnel(2).init()):\n"
        "    try:\n"
        "        make()\n"
        "    except kov.ConfigError as error:\n"
        "        print(type(error).__name__, 'pwmm' in error.text)\n"
        "sim = kov.Simulator(check_config=False)\n"
        "sim.reset()\n"
        "print(repr(sim.config_error()))\n"
        "sim.place(2, kov.Module.PWM)\n"
        "kov.Varnel(2).init()\n",
        ULVEX_SIM_CONFIG="slot2=pwmm")
    assert (result.returncode, result.stdout) == (0, "ConfigError True\nConfigError True\n''\n"), \
        result.stderr


def test_a_failed_waveform_write_is_raised(sim):
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with pytest.raises(kov.OutputError) as caught:
        sim.vcd_open("/dev/full")
    assert caught.value.flags == 1
    assert caught.value.text.startswith("writing the waveform file /dev/full failed: ")
    assert sim.output_state() == (1, caught.value.text)


def test_a_session_carries_the_backplane_into_the_next_process(tmp_path):
    session = str(tmp_path / "bench.session")
    first = run_python("import kov\nkov.use_session(%r)\nsim = kov.Simulator()\n"
                       "kov.Varnel(2).sync(3)\nsim.advance(500)\n" % session)
    assert first.returncode == 0, first.stderr
    second = run_python("import kov\nkov.use_session(%r)\nsim = kov.Simulator()\n"
                        "print(sim.pwm_masks(2).sync_mask, sim.now)\n" % session)
    assert (second.returncode, second.stdout) == (0, "8 500\n"), second.stderr
    with kov.Simulator() as sim:  # in use here: too late for a session
        with pytest.raises(kov.SimulatorError, match="in use already"):
            kov.use_session(session)
        with pytest.raises(kov.SimulatorError, match="no session"):
            sim.session_save()


def test_a_trace_file_decoded_and_replayed(sim, tmp_path):
    path = tmp_path / "field.txt"
    path.write_text("0 R 0x3000 0x64 0 7 0x64\n5 W 0x3002 0x05 1 7 0x0\n9 R 0x3002 0x04 2 8 0x4\n")
    assert sim.trace_file_decode(path) == [
        "0 0 7  slot 2 PWM R r0 id: 0x64",
        "5 1 7  slot 2 PWM W r2 sync group: channels 0, 2 (0x05)",
        "9 2 8  slot 2 PWM R r2 sync group: channels 2 (0x04)",
    ]
    assert '"thread": 8' in sim.trace_file_decode(path, json=True)[2]
    sim.advance(100)
    report = sim.trace_replay(path)
    assert (report.records, report.compared, report.differences, report.start_us) == (3, 2, 1, 100)
    assert report.first_difference == (9, 2, 0x3002, 0x04, 0x05)
    assert report.modules[2] == Module.PWM and report.modules[4] == Module.EMPTY
    with pytest.raises(kov.SimulatorError, match="cannot be read"):
        sim.trace_replay(tmp_path / "none.txt")


def test_signal_names_as_the_simulator_gives_them(sim):
    """A recording outlives its modules, so the binding names its signals by
    its own rule; it must give every signal the simulator's own name."""
    from ctypes import create_string_buffer
    from kov._constants import OSTRIN_AXIS_COUNT, VARNEL_CHANNEL_COUNT, VARNEL_INPUT_COUNT
    from kov._signals import signal_name

    indices = {Signal.PWM_OUTPUT: (PWM, VARNEL_CHANNEL_COUNT),
               Signal.PWM_INPUT: (PWM, VARNEL_INPUT_COUNT),
               Signal.PWM_TRIGGER: (PWM, 1),
               Signal.ENCODER_FIRST: (ENC, OSTRIN_AXIS_COUNT),
               Signal.ENCODER_SECOND: (ENC, OSTRIN_AXIS_COUNT),
               Signal.ENCODER_INDEX: (ENC, OSTRIN_AXIS_COUNT),
               Signal.ENCODER_COUNT: (ENC, OSTRIN_AXIS_COUNT)}
    assert set(indices) == set(Signal)
    buffer = create_string_buffer(64)
    for signal, (slot, count) in indices.items():
        for index in range(count):
            length = sim._lib.ulvex_sim_signal_name(slot, int(signal), index, buffer, len(buffer))
            assert length > 0, (signal, index)
            assert signal_name(slot, signal, index) == buffer.value.decode()
