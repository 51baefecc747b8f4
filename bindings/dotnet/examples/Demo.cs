// A first program with the .NET binding, against the simulated backplane:
// a PWM channel and an encoder axis driven through the drivers over
// virtual time, the edges read back from the simulator's record, and a
// failing status caught by its name.
using System;
using System.Linq;
using Kov;

static class Demo
{
    static int Main()
    {
        using (var sim = new Simulator()) // PWM module in slot 2, encoder in slot 4
        {
            var pwm = new Varnel(2);
            var enc = new Ostrin(4);
            Console.WriteLine("kov_Varnel 0x{0:X4} of {1}", Varnel.LibVersion(), Varnel.LibDate());

            TimingPlan plan = Planner.Duty(1000, 25);
            Console.WriteLine("1 kHz at 25 %: prescaler {0}, {1} + {2} counts",
                              plan.Prescaler, plan.HighCount, plan.LowCount);
            pwm.SetDuty(0, 1000, 25);
            enc.SetMode(1, EncoderMode.AbPhase);

            sim.RecordStart();
            pwm.Start(0);
            sim.Move(4, 1, 1000, 10000); // 1000 steps at 10,000 steps per second
            sim.Advance(100000);
            sim.RecordStop();

            var rises = sim.Changes().Where(c => !c.Initial && c.Signal == (int)Signal.PwmOutput &&
                                                 c.Index == 0 && c.Value == 1);
            Console.WriteLine("channel 0 rose {0} times, first at {1} us", rises.Count(), rises.First().Time);
            Console.WriteLine("axis 1 count {0}", enc.Count(1));

            try
            {
                pwm.SetDuty(0, 1000, 101);
            }
            catch (VarnelException error)
            {
                Console.WriteLine("{0} ({1})", error.Message, error.Code);
            }
        }
        return 0;
    }
}
