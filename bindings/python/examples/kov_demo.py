"""The README's example program in Python: a PWM module in slot 2 and an
encoder module in slot 4 of the simulated backplane, driven through the
drivers over virtual time, recorded, and drawn as two timing diagrams
(kov_demo_pwm.png, kov_demo_encoder.png and kov_demo_quadrature.png in
the working folder)."""
import kov
from kov import CountMode, EncoderMode, Module, Signal, TriggerMode

PWM_SLOT, ENCODER_SLOT, AXIS = 2, 4, 1

with kov.Simulator(layout={PWM_SLOT: Module.PWM, ENCODER_SLOT: Module.ENCODER}) as sim:
    sim.set_firmware(PWM_SLOT, 0x12)
    sim.set_inputs(PWM_SLOT, 0x09)  # inputs 0 and 3 on
    pwm = kov.Varnel(PWM_SLOT)
    print(f"kov_Varnel 0x{pwm.lib_version():04X} of {pwm.lib_date()}, "
          f"module firmware {pwm.firmware_version()}")

    pwm.init()
    pwm.set_duty(0, 1000, 25)  # 1 kHz at 25 %
    pwm.count_mode(1, CountMode.BURST)
    pwm.burst(1, 3)  # a burst of 3 pulses
    pwm.set_duty(1, 2000, 50)
    pwm.set_duty(2, 500, 50)  # channels 2 and 3: the sync group
    pwm.set_duty(3, 250, 20)
    pwm.sync(2)
    pwm.sync(3)
    pwm.set_duty(4, 1000, 50)  # channel 4 starts on the trigger's rise
    pwm.trigger(4, TriggerMode.MODE1)

    with sim.recording() as pwm_part:
        pwm.start(0)
        sim.advance_to(1000)
        pwm.start(1)
        sim.advance_to(2000)
        pwm.sync_start()
        sim.advance_to(3000)
        sim.trigger_pulse(PWM_SLOT, 100)
        sim.advance_to(5000)
        sim.set_inputs(PWM_SLOT, 0x0A)  # input 0 off, input 1 on
        print("digital inputs:", pwm.digital_inputs().value)
        sim.advance_to(6000)
        pwm.stop(0)
        sim.advance_to(8000)
        pwm.sync_stop()
        sim.advance_to(10_000)
    print("channel 1's pulses start at",
          [t for t, v in pwm_part.edges(PWM_SLOT, Signal.PWM_OUTPUT, 1) if v == 1], "us")

    enc = kov.Ostrin(ENCODER_SLOT)
    enc.init()
    enc.set_mode(AXIS, EncoderMode.AB_PHASE)  # also clears the counter
    with sim.recording() as encoder_part:
        sim.move(ENCODER_SLOT, AXIS, 1000, 10_000)  # 1000 steps at 10,000 steps/s
        sim.advance(100_000)
        sim.move(ENCODER_SLOT, AXIS, -250, 10_000)  # and 250 back
        sim.advance(25_000)
    print("axis", AXIS, "mode", enc.mode(AXIS).name, "count", enc.count(AXIS))

    try:
        pwm.set_duty(9, 1000, 50)
    except kov.VarnelError as error:
        print(error)  # kov_Varnel_SetPWMDuty: -3 ERR_CHANNEL: channel number out of range

pwm_part.plot("kov_demo_pwm.png", title="PWM module in slot 2, 0 to 10 ms",
              signals=[(PWM_SLOT, Signal.PWM_OUTPUT, n) for n in range(6)] +
              [(PWM_SLOT, Signal.PWM_TRIGGER, 0)] +
              [(PWM_SLOT, Signal.PWM_INPUT, n) for n in range(4)])
encoder_part.plot("kov_demo_encoder.png", title="Encoder axis 1: 1000 steps forward, 250 back",
                  signals=[(ENCODER_SLOT, Signal.ENCODER_COUNT, AXIS)])
quadrature = [(ENCODER_SLOT, s, AXIS)
              for s in (Signal.ENCODER_FIRST, Signal.ENCODER_SECOND, Signal.ENCODER_COUNT)]
encoder_part.plot("kov_demo_quadrature.png", title="Its first edges, one count each",
                  signals=quadrature, time_unit="us", end=encoder_part.start + 1000)
