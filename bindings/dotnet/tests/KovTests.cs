// The .NET binding against the Linux libraries: every export on its success
// path and its failing path, the header values, a timing plan against what
// the simulated module latches, and a session with motion, the trigger and
// a recorded span. The drivers' tables live as long as this process, so
// each case sets what it relies on.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Runtime.InteropServices;
using Kov;
using NUnit.Framework;

namespace Kov.Tests
{
    public sealed class Case
    {
        public string Export;
        public Action<Simulator> Setup = s => { };
        public Func<Simulator, object> Act; // the call, then what shows its effect
        public object Expect;
        public override string ToString() { return Export; }
    }

    public sealed class Failure
    {
        public string Export;
        public Action<Simulator> Setup = s => { };
        public Action<Simulator> Act;
        public int Status;
        public string Name;
        public override string ToString() { return Export + " " + Name; }
    }

    [TestFixture]
    public class ExportTests
    {
        const int PwmSlot = 2, EncSlot = 4, EmptySlot = 3;
        static readonly Varnel Pwm = new Varnel(PwmSlot);
        static readonly Ostrin Enc = new Ostrin(EncSlot);

        static object Timing(Simulator s, int channel)
        {
            var c = s.PwmChannel(PwmSlot, channel);
            return new[] { (int)c.HighCount, (int)c.LowCount, (int)c.Prescaler };
        }

        static IEnumerable<Case> Successes()
        {
            yield return new Case { Export = "kov_Varnel_Init", Act = s => { Pwm.Init(); return s.Trace().Last().Address; }, Expect = 0x3000u };
            yield return new Case { Export = "kov_Varnel_GetFirmwareVersion", Setup = s => s.SetFirmware(PwmSlot, 0x12), Act = s => Pwm.FirmwareVersion(), Expect = 0x12 };
            yield return new Case { Export = "kov_Varnel_GetLibVersion", Act = s => Varnel.LibVersion(), Expect = 0x1005 };
            yield return new Case { Export = "kov_Varnel_GetLibDate", Act = s => Varnel.LibDate(), Expect = "Jul 30 2009" };
            yield return new Case { Export = "kov_Varnel_GetDI", Setup = s => s.SetInputs(PwmSlot, 0x09), Act = s => { bool[] lines; int v = Pwm.DigitalInputs(out lines); return v + ":" + string.Join(",", lines); }, Expect = "9:True,False,False,True,False,False,False,False" };
            yield return new Case { Export = "kov_Varnel_SetPWMDutyCount", Act = s => { Pwm.SetDutyCount(0, 300, 700); return Timing(s, 0); }, Expect = new[] { 300, 700, 0 } };
            yield return new Case { Export = "kov_Varnel_SetPWMDuty", Act = s => { Pwm.SetDuty(0, 1000, 25); return Timing(s, 0); }, Expect = new[] { 250, 750, 0 } };
            yield return new Case { Export = "kov_Varnel_SetPWMDutyDeci", Act = s => { Pwm.SetDutyDeci(1, 10000, 250); return Timing(s, 1); }, Expect = new[] { 250, 750, 0 } };
            yield return new Case { Export = "kov_Varnel_SetPWMDutyFloat", Act = s => { Pwm.SetDutyFloat(2, 500f, 12.5f); return Timing(s, 2); }, Expect = new[] { 250, 1750, 0 } };
            yield return new Case { Export = "kov_Varnel_SetBurstCount", Setup = s => Pwm.SetCountMode(1, CountMode.Burst), Act = s => { Pwm.Burst(1, 3); return (int)s.PwmChannel(PwmSlot, 1).BurstCount; }, Expect = 3 };
            yield return new Case { Export = "kov_Varnel_SetPWMCountMode", Act = s => { Pwm.SetCountMode(1, CountMode.Burst); return (int)s.PwmChannel(PwmSlot, 1).CountMode; }, Expect = 1 };
            yield return new Case { Export = "kov_Varnel_PWMStart", Act = s => { Pwm.Start(0); return s.PwmChannel(PwmSlot, 0).Starts; }, Expect = 1u };
            yield return new Case { Export = "kov_Varnel_PWMStop", Setup = s => { Pwm.SetDuty(0, 1000, 50); Pwm.Start(0); s.Advance(100); }, Act = s => { Pwm.Stop(0); return s.Output(PwmSlot, 0); }, Expect = 0 };
            yield return new Case { Export = "kov_Varnel_SetSyncChannel", Act = s => { Pwm.Sync(2, true); return (int)s.PwmMasks(PwmSlot).SyncMask; }, Expect = 0x04 };
            yield return new Case { Export = "kov_Varnel_GetSyncChannel", Setup = s => { Pwm.Sync(2, true); Pwm.Sync(3, true); }, Act = s => Pwm.SyncGroup(), Expect = new[] { false, false, true, true, false, false, false, false } };
            yield return new Case { Export = "kov_Varnel_SyncStart", Act = s => { Pwm.SyncStart(); return s.PwmMasks(PwmSlot).SyncStarts; }, Expect = 1u };
            yield return new Case { Export = "kov_Varnel_SyncStop", Act = s => { Pwm.SyncStop(); return s.PwmMasks(PwmSlot).SyncStops; }, Expect = 1u };
            yield return new Case { Export = "kov_Varnel_SetHardwareTrigChannel", Act = s => { Pwm.Trigger(4, TriggerMode.Mode1); return (int)s.PwmMasks(PwmSlot).Trigger1Mask; }, Expect = 0x10 };
            yield return new Case { Export = "kov_Varnel_GetHardwareTrigChannel", Setup = s => Pwm.Trigger(4, TriggerMode.Mode2), Act = s => Pwm.GetTrigger(4), Expect = TriggerMode.Mode2 };
            yield return new Case { Export = "kov_Ostrin_Init", Act = s => { Enc.Init(); return s.Trace()[0].Address; }, Expect = 0x4000u };
            yield return new Case { Export = "kov_Ostrin_GetFirmwareVersion", Setup = s => s.SetFirmware(EncSlot, 0x21), Act = s => Enc.FirmwareVersion(), Expect = 0x21 };
            yield return new Case { Export = "kov_Ostrin_GetLibVersion", Act = s => Ostrin.LibVersion(), Expect = 0x1006 };
            yield return new Case { Export = "kov_Ostrin_GetLibDate", Act = s => Ostrin.LibDate(), Expect = "Sep 16 2009" };
            yield return new Case { Export = "kov_Ostrin_SetMode", Setup = s => s.SetCounter(EncSlot, 0, 55), Act = s => { Enc.SetMode(0, EncoderMode.AbPhase); return s.Counter(EncSlot, 0); }, Expect = 0u };
            yield return new Case { Export = "kov_Ostrin_GetMode", Setup = s => Enc.SetMode(1, EncoderMode.PulseDir), Act = s => Enc.Mode(1), Expect = EncoderMode.PulseDir };
            yield return new Case { Export = "kov_Ostrin_SetXOR", Act = s => { Enc.SetXor(2, true); return Enc.Xor(2); }, Expect = true };
            yield return new Case { Export = "kov_Ostrin_GetXOR", Act = s => Enc.Xor(0), Expect = false };
            yield return new Case { Export = "kov_Ostrin_ResetEncoder", Setup = s => s.SetCounter(EncSlot, 1, 77), Act = s => { Enc.Reset(1); return s.Counter(EncSlot, 1); }, Expect = 0u };
            yield return new Case { Export = "kov_Ostrin_Read32BitEncoder", Setup = s => s.SetCounter(EncSlot, 1, 0xFFFFFFFE), Act = s => Enc.Count(1), Expect = 0xFFFFFFFEu };
            yield return new Case { Export = "kov_Ostrin_GetLineStatus", Setup = s => s.SetLines(EncSlot, 2, Constants.SimEncoderLineFirst | Constants.SimEncoderLineIndex), Act = s => Enc.Lines(2), Expect = new[] { true, false, true } };
            yield return new Case { Export = "kov_Ostrin_GetIndex", Setup = s => s.SetIndex(EncSlot, 2, 1), Act = s => Enc.Index(2), Expect = true };
        }

        static IEnumerable<Failure> Failures()
        {
            yield return new Failure { Export = "kov_Varnel_Init", Act = s => new Varnel(8).Init(), Status = -2, Name = "ERR_SLOT" };
            yield return new Failure { Export = "kov_Varnel_GetFirmwareVersion", Act = s => new Varnel(EmptySlot).FirmwareVersion(), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Varnel_GetDI", Act = s => new Varnel(EncSlot).DigitalInputs(), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Varnel_SetPWMDutyCount", Act = s => Pwm.SetDutyCount(0, 8388609, 0), Status = -5, Name = "ERR_HIGH_COUNT" };
            yield return new Failure { Export = "kov_Varnel_SetPWMDuty", Act = s => Pwm.SetDuty(0, 1000, 101), Status = -6, Name = "ERR_LOW_COUNT" };
            yield return new Failure { Export = "kov_Varnel_SetPWMDutyDeci", Act = s => Pwm.SetDutyDeci(0, 0, 500), Status = -5, Name = "ERR_HIGH_COUNT" };
            yield return new Failure { Export = "kov_Varnel_SetPWMDutyFloat", Act = s => Pwm.SetDutyFloat(0, float.NaN, 50f), Status = -5, Name = "ERR_HIGH_COUNT" };
            yield return new Failure { Export = "kov_Varnel_SetBurstCount", Act = s => Pwm.Burst(8, 3), Status = -3, Name = "ERR_CHANNEL" };
            yield return new Failure { Export = "kov_Varnel_SetPWMCountMode", Setup = s => s.FailSelect(PwmSlot, 1), Act = s => Pwm.SetCountMode(0, CountMode.Burst), Status = -4, Name = "ERR_CHANNEL_SELECT" };
            yield return new Failure { Export = "kov_Varnel_PWMStart", Act = s => new Varnel(EmptySlot).Start(0), Status = -1, Name = "START_FAILED" };
            yield return new Failure { Export = "kov_Varnel_PWMStop", Act = s => Pwm.Stop(-1), Status = -3, Name = "ERR_CHANNEL" };
            yield return new Failure { Export = "kov_Varnel_SetSyncChannel", Act = s => new Varnel(-1).Sync(0, true), Status = -2, Name = "ERR_SLOT" };
            yield return new Failure { Export = "kov_Varnel_GetSyncChannel", Act = s => new Varnel(EmptySlot).SyncGroup(), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Varnel_SyncStart", Act = s => new Varnel(8).SyncStart(), Status = -2, Name = "ERR_SLOT" };
            yield return new Failure { Export = "kov_Varnel_SyncStop", Act = s => new Varnel(EmptySlot).SyncStop(), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Varnel_SetHardwareTrigChannel", Act = s => Pwm.Trigger(4, (TriggerMode)3), Status = -1, Name = "BAD_TRIGGER_MODE" };
            yield return new Failure { Export = "kov_Varnel_GetHardwareTrigChannel", Setup = s => { s.SetRegister(PwmSlot, 3, 0x10); s.SetRegister(PwmSlot, 4, 0x10); }, Act = s => Pwm.GetTrigger(4), Status = -1, Name = "BOTH_TRIGGER_BITS" };
            yield return new Failure { Export = "kov_Varnel_GetHardwareTrigChannel", Act = s => new Varnel(EmptySlot).GetTrigger(4), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Ostrin_Init", Act = s => new Ostrin(PwmSlot).Init(), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Ostrin_GetFirmwareVersion", Act = s => new Ostrin(8).FirmwareVersion(), Status = -2, Name = "ERR_SLOT" };
            yield return new Failure { Export = "kov_Ostrin_SetMode", Act = s => Enc.SetMode(0, (EncoderMode)4), Status = -4, Name = "ERR_VALUE" };
            yield return new Failure { Export = "kov_Ostrin_GetMode", Act = s => Enc.Mode(3), Status = -3, Name = "ERR_CHANNEL" };
            yield return new Failure { Export = "kov_Ostrin_SetXOR", Act = s => OstrinCall("kov_Ostrin_SetXOR", OstrinNative.kov_Ostrin_SetXOR(EncSlot, 0, 2)), Status = -4, Name = "ERR_VALUE" };
            yield return new Failure { Export = "kov_Ostrin_GetXOR", Act = s => new Ostrin(EmptySlot).Xor(0), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Ostrin_ResetEncoder", Act = s => Enc.Reset(-1), Status = -3, Name = "ERR_CHANNEL" };
            yield return new Failure { Export = "kov_Ostrin_Read32BitEncoder", Setup = s => s.SetSlotLimit(3), Act = s => Enc.Count(0), Status = -2, Name = "ERR_SLOT" };
            yield return new Failure { Export = "kov_Ostrin_GetLineStatus", Act = s => new Ostrin(EmptySlot).Lines(0), Status = -1, Name = "ERR_MODULE_ID" };
            yield return new Failure { Export = "kov_Ostrin_GetIndex", Act = s => Enc.Index(3), Status = -3, Name = "ERR_CHANNEL" };
        }

        // SetXor takes a bool, so the driver's own check of other values is
        // reached through the declaration itself.
        static void OstrinCall(string function, int status)
        {
            if (status < 0)
                throw new OstrinException(function, status, HelpersNative.kov_export_status_text(function, status));
        }

        [Test, TestCaseSource("Successes")]
        public void Success(Case c)
        {
            using (var sim = new Simulator())
            {
                Pwm.SetCountMode(1, CountMode.Continuous);
                sim.TraceClear();
                c.Setup(sim);
                Assert.AreEqual(c.Expect, c.Act(sim));
            }
        }

        [Test, TestCaseSource("Failures")]
        public void Fails(Failure c)
        {
            using (var sim = new Simulator())
            {
                c.Setup(sim);
                var error = Assert.Throws(Is.InstanceOf<KovException>(), () => c.Act(sim)) as KovException;
                Assert.AreEqual(new object[] { c.Export, c.Status, c.Name },
                                new object[] { error.Function, error.Status, error.Name });
                StringAssert.StartsWith(c.Export + ": " + c.Status + " " + c.Name + ": ", error.Message);
                Assert.IsNotEmpty(error.Text);
            }
        }

        [Test]
        public void EveryExportIsDeclaredAndCovered()
        {
            var declared = typeof(VarnelNative).GetMethods().Concat(typeof(OstrinNative).GetMethods())
                               .Where(m => m.Name.StartsWith("kov_")).Select(m => m.Name);
            CollectionAssert.AreEquivalent(declared.ToArray(), Successes().Select(c => c.Export).ToArray());
            Assert.AreEqual(19 + 12, declared.Count());
        }
    }

    [TestFixture]
    public class HeaderTests
    {
        static Dictionary<string, decimal> values;

        [TestFixtureSetUp]
        public void Compile()
        {
            string program = Environment.GetEnvironmentVariable("KOV_HEADER_VALUES");
            if (string.IsNullOrEmpty(program))
                Assert.Ignore("KOV_HEADER_VALUES names no header_values program");
            var run = Process.Start(new ProcessStartInfo(program) { UseShellExecute = false, RedirectStandardOutput = true });
            values = new Dictionary<string, decimal>();
            string line;
            while ((line = run.StandardOutput.ReadLine()) != null)
            {
                var parts = line.Split(' ');
                values[parts[0] + " " + parts[1]] = decimal.Parse(parts[2]);
            }
            run.WaitForExit();
        }

        static string Upper(string pascal)
        {
            // AbPhase -> AB_PHASE, Mode1 -> MODE1
            var text = new System.Text.StringBuilder();
            for (int i = 0; i < pascal.Length; ++i)
            {
                if (i > 0 && char.IsUpper(pascal[i]))
                    text.Append('_');
                text.Append(char.ToUpperInvariant(pascal[i]));
            }
            return text.ToString();
        }

        [TestCase(typeof(VarnelStatus), "KOV_VARNEL_")]
        [TestCase(typeof(CountMode), "KOV_VARNEL_COUNT_MODE_")]
        [TestCase(typeof(TriggerMode), "KOV_VARNEL_TRIGGER_")]
        [TestCase(typeof(OstrinStatus), "KOV_OSTRIN_")]
        [TestCase(typeof(EncoderMode), "KOV_OSTRIN_MODE_")]
        [TestCase(typeof(Library), "KOV_LIBRARY_")]
        [TestCase(typeof(Module), "ULVEX_SIM_")]
        [TestCase(typeof(AccessKind), "ULVEX_SIM_")]
        [TestCase(typeof(Signal), "ULVEX_SIM_SIGNAL_")]
        public void EnumsHaveTheCompilersValues(Type type, string prefix)
        {
            foreach (var member in Enum.GetValues(type))
                Assert.AreEqual(values["const " + prefix + Upper(member.ToString())], Convert.ToDecimal(member), member.ToString());
        }

        [Test]
        public void ConstantsHaveTheCompilersValues()
        {
            foreach (var field in typeof(Constants).GetFields().Where(f => f.FieldType != typeof(string)))
            {
                string name = (field.Name.StartsWith("Sim") ? "ULVEX_" : "KOV_") + Upper(field.Name);
                Assert.AreEqual(values["const " + name], Convert.ToDecimal(field.GetValue(null)), name);
            }
            var inCsharp = typeof(Constants).GetFields().Select(f => (f.Name.StartsWith("Sim") ? "ULVEX_" : "KOV_") + Upper(f.Name));
            var compiled = values.Keys.Where(k => k.StartsWith("const ") && !k.Contains("_ERR_") && !k.EndsWith("_OK"))
                                 .Select(k => k.Substring(6));
            // Every plain constant of the headers is in Constants or in an enum.
            var inEnums = new[] { "KOV_VARNEL_COUNT_MODE_", "KOV_VARNEL_TRIGGER_", "KOV_OSTRIN_MODE_", "KOV_LIBRARY_", "ULVEX_SIM_SIGNAL_" };
            var left = compiled.Except(inCsharp).Where(n => !inEnums.Any(p => n.StartsWith(p)) || n.EndsWith("_SIZE"))
                               .Except(new[] { "ULVEX_SIM_EMPTY", "ULVEX_SIM_PWM", "ULVEX_SIM_ENCODER", "ULVEX_SIM_READ", "ULVEX_SIM_WRITE", "ULVEX_SIM_SLOT_LIMIT" });
            CollectionAssert.IsEmpty(left.ToArray());
        }

        [TestCase(typeof(SimAccess), "ulvex_sim_access")]
        [TestCase(typeof(SimTraceSettings), "ulvex_sim_trace_settings")]
        [TestCase(typeof(SimPwmChannel), "ulvex_sim_pwm_channel")]
        [TestCase(typeof(SimPwmMasks), "ulvex_sim_pwm_masks")]
        [TestCase(typeof(SimChange), "ulvex_sim_change")]
        [TestCase(typeof(SimRecordInfo), "ulvex_sim_record_info")]
        [TestCase(typeof(TimingPlan), "kov_timing_plan")]
        [TestCase(typeof(StatusText), "kov_status_text")]
        [TestCase(typeof(PositionTrackerState), "kov_position_tracker")]
        public void StructuresHaveTheCLayout(Type type, string name)
        {
            Assert.AreEqual(values["size " + name], (decimal)Marshal.SizeOf(type), name);
            var fields = type.GetFields();
            var cFields = values.Keys.Where(k => k.StartsWith("field " + name + ".")).ToArray();
            Assert.AreEqual(cFields.Length, fields.Length, name);
            for (int i = 0; i < fields.Length; ++i)
            {
                // Fields in declaration order against the C fields in theirs.
                Assert.AreEqual(values[cFields[i]], (decimal)(long)Marshal.OffsetOf(type, fields[i].Name), fields[i].Name);
            }
        }
    }

    [TestFixture]
    public class SessionTests
    {
        [TestCase(1000u, 25u)]
        [TestCase(3u, 50u)]
        [TestCase(1u, 99u)]
        public void APlanIsWhatTheModuleLatches(uint hz, uint percent)
        {
            using (var sim = new Simulator())
            {
                var plan = Planner.Duty(hz, percent);
                Assert.IsTrue(plan.Ok);
                new Varnel(2).SetDuty(5, hz, percent);
                var latched = sim.PwmChannel(2, 5);
                Assert.AreEqual(new uint[] { plan.Prescaler, plan.HighCount & 0xFFFF, plan.LowCount & 0xFFFF },
                                new uint[] { latched.Prescaler, latched.HighCount, latched.LowCount });
            }
            Assert.AreEqual((int)VarnelStatus.ErrLowCount, Planner.Duty(1000, 101).Status);
            Assert.AreEqual((uint)(Constants.ZeroPairHighFullAsNone | Constants.ZeroPairLowFullAsNone),
                            Planner.DutyCount(8388608, 8388608).ZeroPairs);
            Assert.AreEqual("A/B Phase", Planner.EncoderModeName((int)EncoderMode.AbPhase));
            var tracker = new PositionTracker(0xFFFFFFF0);
            Assert.AreEqual(16, tracker.Update(0x10));
        }

        [Test]
        public void MotionTriggerAndARecordedSpan()
        {
            using (var sim = new Simulator())
            {
                var pwm = new Varnel(2);
                var enc = new Ostrin(4);
                pwm.SetCountMode(4, CountMode.Continuous);
                pwm.SetDuty(4, 1000, 50);
                pwm.Trigger(4, TriggerMode.Mode1);
                enc.SetMode(0, EncoderMode.AbPhase);
                sim.Advance(100);
                sim.RecordStart();
                sim.Move(4, 0, 100, 100000);
                sim.TriggerPulse(2, 50);
                sim.AdvanceTo(2000);
                sim.RecordStop();

                var changes = sim.Changes();
                Assert.IsTrue(changes.Take(17 + 12).All(c => c.Initial));
                Func<Signal, int, int, string> edges = (signal, slot, index) => string.Join(" ",
                    changes.Where(c => !c.Initial && c.Signal == (int)signal && c.Slot == slot && c.Index == index)
                           .Select(c => c.Time + "=" + c.Value));
                Assert.AreEqual("100=1 150=0", edges(Signal.PwmTrigger, 2, 0));
                Assert.AreEqual("100=1 600=0 1100=1 1600=0", edges(Signal.PwmOutput, 2, 4));
                var counts = changes.Where(c => c.Signal == (int)Signal.EncoderCount && c.Index == 0 && !c.Initial).ToArray();
                Assert.AreEqual(100, counts.Length);
                Assert.AreEqual(new ulong[] { 1100, 100 }, new ulong[] { counts.Last().Time, counts.Last().Value });
                Assert.AreEqual(100u, enc.Count(0));
                Assert.AreEqual(1, sim.ChangesSince(1600).Length); // out4 falling at 1600 us
                var info = sim.RecordInfo();
                Assert.AreEqual(new ulong[] { 100, 0, (ulong)changes.Length, 0 },
                                new ulong[] { info.StartTime, info.First, info.Next, info.Dropped });
                Assert.Throws<SimulatorException>(() => sim.RecordStart(1UL << 40));
            }
        }

        [Test]
        public void EveryControlCallIsDeclared()
        {
            string def = Environment.GetEnvironmentVariable("KOV_SIM_DEF");
            if (string.IsNullOrEmpty(def))
                Assert.Ignore("KOV_SIM_DEF names no export list");
            var exports = System.IO.File.ReadAllLines(def).Select(l => l.Trim())
                              .Where(l => l.StartsWith("ulvex_sim_")).Select(l => l.Split(' ')[0]);
            var declared = typeof(SimNative).GetMethods().Select(m => m.Name);
            CollectionAssert.IsEmpty(exports.Except(declared).ToArray());
        }

        [Test]
        public void AFailedWaveformWriteIsSaid()
        {
            using (var sim = new Simulator())
            {
                var error = Assert.Throws<SimulatorException>(() => sim.VcdOpen("/dev/full"));
                StringAssert.Contains("writing the waveform file /dev/full failed: ", error.Message);
                string text;
                Assert.AreEqual(Constants.SimOutputVcdFailed, sim.OutputState(out text));
                Assert.AreEqual("", Simulator.ConfigError());
                Assert.Throws<SimulatorException>(() => Simulator.UseSession("x.session", false));
            }
        }

        [Test]
        public void TheTraceRawDecodedAndByCursor()
        {
            using (var sim = new Simulator())
            {
                ulong cursor = ulong.MaxValue; // from now on
                ulong missed;
                sim.TraceRead(ref cursor, out missed);
                new Varnel(2).Start(1);
                var raw = sim.Trace();
                Assert.AreEqual(new uint[] { 0x3000, 0x64 }, new[] { raw[0].Address, raw[0].Value });
                Assert.AreEqual("slot 2 PWM W r15 start", sim.TraceText().Last());
                var read = sim.TraceRead(ref cursor, out missed);
                Assert.AreEqual(raw.Length, read.Length);
                var settings = sim.TraceSettings();
                Assert.AreEqual(new ulong[] { (ulong)raw.Length, 1 }, new ulong[] { (ulong)settings.Size, (ulong)settings.Enabled });
                Assert.AreEqual(0ul, missed);
                Assert.Throws<SimulatorException>(() => sim.LoadConfig("slot2=pwmm"));
                Assert.AreEqual(Module.Pwm, sim.ModuleAt(2));
            }
        }
    }
}
