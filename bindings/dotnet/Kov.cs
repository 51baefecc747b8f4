// The kov drivers (kov_Varnel, kov_Ostrin), the helper library (kov_helpers)
// and the simulated backplane's control API (UlvexSDK) for .NET: P/Invoke
// declarations with the headers' exact types, all cdecl, and a thin layer
// over them (Varnel, Ostrin, Simulator, Planner) that raises KovException
// for a failing status. The enums and Constants come from the headers
// (Constants.cs, generated in the build).
//
// On the controller the process must be 32-bit (x86), as the DLLs are; the
// runtime finds kov_Varnel.dll and its kin beside the program or on PATH.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Kov
{
    // ---- Structures, laid out as in the headers ----

    [StructLayout(LayoutKind.Sequential)]
    public struct SimAccess
    {
        public int Kind; // AccessKind
        public uint Address;
        public uint Value;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SimReplayReport
    {
        public ulong Records;
        public ulong Compared;
        public ulong Differences;
        public ulong CutShort;
        public ulong StartUs;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public int[] Modules;
        public ulong FirstTimeUs;
        public ulong FirstSequence;
        public uint FirstAddress;
        public uint FirstRecorded;
        public uint FirstModel;
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void SimLineSink(IntPtr context, IntPtr line, UIntPtr size);

    [StructLayout(LayoutKind.Sequential)]
    public struct SimTraceSettings
    {
        public UIntPtr Capacity;
        public int Enabled;
        public UIntPtr Size;
        public ulong Dropped;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SimPwmChannel
    {
        public ushort HighCount;
        public ushort LowCount;
        public ushort BurstCount;
        public byte Config;
        public byte Prescaler;
        public byte Enable;
        public byte CountMode;
        public uint Starts;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SimPwmMasks
    {
        public byte Selection;
        public byte SyncMask;
        public byte Trigger1Mask;
        public byte Trigger2Mask;
        public uint SyncStarts;
        public uint SyncStops;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SimChange
    {
        public ulong Sequence;
        public ulong Time; // microseconds
        public int Slot;
        public int Signal; // Signal
        public int Index;
        public uint Value;
        public uint Flags; // Constants.SimChangeInitial
        public uint Reserved;

        public bool Initial { get { return (Flags & Constants.SimChangeInitial) != 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SimRecordInfo
    {
        public ulong StartTime;
        public ulong First;
        public ulong Next;
        public ulong Dropped;
        public uint Capacity;
        public int Recording;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TimingPlan
    {
        public int Status;
        public byte Prescaler;
        public uint CountUs;
        public uint HighCount;
        public uint LowCount;
        public uint HighUs;
        public uint LowUs;
        public double RequestedFrequencyHz;
        public double RequestedDutyPercent;
        public uint AchievedPeriodUs;
        public double AchievedFrequencyHz;
        public double AchievedDutyPercent;
        public double FrequencyErrorHz;
        public double FrequencyErrorPercent;
        public double DutyErrorPercent;
        public uint ZeroPairs; // Constants.ZeroPair* bits

        public bool Ok { get { return Status == 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct StatusText
    {
        public IntPtr NamePointer;
        public IntPtr MeaningPointer;

        public string Name { get { return Marshal.PtrToStringAnsi(NamePointer); } }
        public string Meaning { get { return Marshal.PtrToStringAnsi(MeaningPointer); } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PositionTrackerState
    {
        public long Position;
        public uint LastCount;
    }

    // ---- The exports ----

    /// <summary>kov_Varnel.h, as declared there.</summary>
    public static class VarnelNative
    {
        const string Dll = "kov_Varnel";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_Init(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetFirmwareVersion(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetLibVersion();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetLibDate(byte[] date);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetDI(int slot, out int value, [Out] int[] inputs);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDutyCount(int slot, int channel, uint high, uint low);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDuty(int slot, int channel, uint frequency, uint duty);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDutyDeci(int slot, int channel, uint frequency, uint duty);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDutyFloat(int slot, int channel, float frequency, float duty);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetBurstCount(int slot, int channel, uint count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMCountMode(int slot, int channel, int mode);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_PWMStart(int slot, int channel);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_PWMStop(int slot, int channel);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetSyncChannel(int slot, int channel, int flag);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetSyncChannel(int slot, [Out] int[] flags);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SyncStart(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SyncStop(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetHardwareTrigChannel(int slot, int channel, int mode);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetHardwareTrigChannel(int slot, int channel, ref int mode);
    }

    /// <summary>kov_Ostrin.h, as declared there.</summary>
    public static class OstrinNative
    {
        const string Dll = "kov_Ostrin";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_Init(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Ostrin_GetFirmwareVersion(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Ostrin_GetLibVersion();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void kov_Ostrin_GetLibDate(byte[] date);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_SetMode(int slot, int axis, int mode);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetMode(int slot, int axis, out int mode);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_SetXOR(int slot, int axis, int value);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetXOR(int slot, int axis, out int value);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_ResetEncoder(int slot, int axis);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_Read32BitEncoder(int slot, int axis, out uint count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetLineStatus(int slot, int axis, out int first, out int second, out int index);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetIndex(int slot, int axis, out int index);
    }

    /// <summary>kov_helpers.h, as declared there.</summary>
    public static class HelpersNative
    {
        const string Dll = "kov_helpers";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty_count(uint highUs, uint lowUs);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty(uint frequencyHz, uint dutyPercent);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty_deci(uint frequencyTenthsHz, uint dutyTenthsPercent);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty_float(float frequencyHz, float dutyPercent);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern StatusText kov_status_text_of(int library, int status);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern StatusText kov_export_status_text([MarshalAs(UnmanagedType.LPStr)] string exportName, int status);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void kov_tracker_start(ref PositionTrackerState tracker, uint count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern long kov_tracker_update(ref PositionTrackerState tracker, uint count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern IntPtr kov_encoder_mode_name(int mode);
    }

    /// <summary>ulvex_sim.h, the simulated backplane's control API, as declared there.</summary>
    public static class SimNative
    {
        const string Dll = "UlvexSDK";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_reset();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_place_module(int slot, int module);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_module_at(int slot);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_set_firmware_version(int slot, byte version);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_set_register(int slot, uint reg, uint value);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_queue_reads(int slot, uint reg, uint[] values, UIntPtr count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_clear_register(int slot, uint reg);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_set_slot_limit(int limit);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_advance(ulong microseconds);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern ulong ulvex_sim_now();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_vcd_open([MarshalAs(UnmanagedType.LPStr)] string path);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_vcd_close();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_set_inputs(int slot, byte lines);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_set_trigger(int slot, byte level);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_output(int slot, int channel);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_fail_select(int slot, int count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_set_zero_pair(int slot, int reading);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_get_channel(int slot, int channel, out SimPwmChannel state);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_get_masks(int slot, out SimPwmMasks masks);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_set_counter(int slot, int axis, uint count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_get_counter(int slot, int axis, out uint count);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_set_lines(int slot, int axis, byte lines);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_set_index(int slot, int axis, int level);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_move(int slot, int axis, int steps, uint stepsPerSecond);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_stick_lines(int slot, int axis, byte mask, byte levels);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_trace_size();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_get(UIntPtr index, out SimAccess access);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_trace_read(ref ulong cursor, [Out] SimAccess[] entries, UIntPtr capacity, out ulong missed);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_trace_clear();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_trace_set_capacity(UIntPtr capacity);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern ulong ulvex_sim_trace_dropped();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_trace_enable(int on);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_get_settings(out SimTraceSettings settings);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_trace_format(UIntPtr index, byte[] buffer, UIntPtr size);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_write([MarshalAs(UnmanagedType.LPStr)] string path);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern long ulvex_sim_trace_file_decode([MarshalAs(UnmanagedType.LPStr)] string path, int json, SimLineSink sink, IntPtr context, byte[] error, UIntPtr errorSize);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_replay([MarshalAs(UnmanagedType.LPStr)] string path, [MarshalAs(UnmanagedType.LPStr)] string vcdPath, out SimReplayReport report, byte[] error, UIntPtr errorSize);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_record_start(UIntPtr capacity);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_record_stop();
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_record_read(ulong from, [Out] SimChange[] entries, UIntPtr max);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern ulong ulvex_sim_record_seek(ulong time);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_record_get_info(out SimRecordInfo info);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_signal_name(int slot, int signal, int index, byte[] name, UIntPtr size);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_on_stop(IntPtr handler);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_load_config([MarshalAs(UnmanagedType.LPStr)] string source);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_config_error(byte[] buffer, UIntPtr size);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_output_state(byte[] buffer, UIntPtr size);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_session_use([MarshalAs(UnmanagedType.LPStr)] string path, int fresh);
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_session_save();
    }

    // ---- Errors ----

    /// <summary>A driver export answered a failing status: Status the number,
    /// Name and Text as the helper library gives them for this export
    /// ("ERR_CHANNEL", or "START_FAILED" for kov_Varnel_PWMStart's own -1),
    /// Function the export's name.</summary>
    public class KovException : Exception
    {
        public int Status { get; private set; }
        public string Name { get; private set; }
        public string Text { get; private set; }
        public string Function { get; private set; }

        public KovException(string function, int status, StatusText text)
            : base(function + ": " + status + " " + text.Name + ": " + text.Meaning)
        {
            Function = function;
            Status = status;
            Name = text.Name;
            Text = text.Meaning;
        }
    }

    public sealed class VarnelException : KovException
    {
        public VarnelStatus Code { get { return (VarnelStatus)Status; } }
        public VarnelException(string function, int status, StatusText text) : base(function, status, text) { }
    }

    public sealed class OstrinException : KovException
    {
        public OstrinStatus Code { get { return (OstrinStatus)Status; } }
        public OstrinException(string function, int status, StatusText text) : base(function, status, text) { }
    }

    /// <summary>A control call of the simulated backplane refused its arguments.</summary>
    public sealed class SimulatorException : Exception
    {
        public string Function { get; private set; }
        public SimulatorException(string function, string message) : base(function + ": " + message)
        {
            Function = function;
        }
    }

    // ---- The drivers ----

    /// <summary>The PWM output module in a slot, through kov_Varnel. The
    /// driver's channel table lives as long as the library is loaded, that
    /// is for the life of the process.</summary>
    public sealed class Varnel
    {
        public const int ChannelCount = Constants.VarnelChannelCount;
        public int Slot { get; private set; }

        public Varnel(int slot) { Slot = slot; }

        static int Check(string function, short status)
        {
            if (status < 0)
                throw new VarnelException(function, status, HelpersNative.kov_export_status_text(function, status));
            return status;
        }

        public void Init() { Check("kov_Varnel_Init", VarnelNative.kov_Varnel_Init(Slot)); }
        public int FirmwareVersion() { return Check("kov_Varnel_GetFirmwareVersion", VarnelNative.kov_Varnel_GetFirmwareVersion(Slot)); }
        public static int LibVersion() { return Check("kov_Varnel_GetLibVersion", VarnelNative.kov_Varnel_GetLibVersion()); }

        public static string LibDate()
        {
            var date = new byte[Constants.VarnelLibDateSize];
            VarnelNative.kov_Varnel_GetLibDate(date);
            return Encoding.ASCII.GetString(date, 0, Array.IndexOf(date, (byte)0));
        }

        /// <summary>The 8 digital inputs: input n in bit n; lines[n] true when on.</summary>
        public int DigitalInputs(out bool[] lines)
        {
            int value;
            var raw = new int[Constants.VarnelInputCount];
            Check("kov_Varnel_GetDI", VarnelNative.kov_Varnel_GetDI(Slot, out value, raw));
            lines = Array.ConvertAll(raw, n => n != 0);
            return value;
        }

        public int DigitalInputs() { bool[] lines; return DigitalInputs(out lines); }

        public void SetDuty(int channel, uint hz, uint percent) { Check("kov_Varnel_SetPWMDuty", VarnelNative.kov_Varnel_SetPWMDuty(Slot, channel, hz, percent)); }
        public void SetDutyDeci(int channel, uint tenthsHz, uint tenthsPercent) { Check("kov_Varnel_SetPWMDutyDeci", VarnelNative.kov_Varnel_SetPWMDutyDeci(Slot, channel, tenthsHz, tenthsPercent)); }
        public void SetDutyFloat(int channel, float hz, float percent) { Check("kov_Varnel_SetPWMDutyFloat", VarnelNative.kov_Varnel_SetPWMDutyFloat(Slot, channel, hz, percent)); }
        public void SetDutyCount(int channel, uint highUs, uint lowUs) { Check("kov_Varnel_SetPWMDutyCount", VarnelNative.kov_Varnel_SetPWMDutyCount(Slot, channel, highUs, lowUs)); }
        public void Burst(int channel, uint count) { Check("kov_Varnel_SetBurstCount", VarnelNative.kov_Varnel_SetBurstCount(Slot, channel, count)); }
        public void SetCountMode(int channel, CountMode mode) { Check("kov_Varnel_SetPWMCountMode", VarnelNative.kov_Varnel_SetPWMCountMode(Slot, channel, (int)mode)); }
        public void Start(int channel) { Check("kov_Varnel_PWMStart", VarnelNative.kov_Varnel_PWMStart(Slot, channel)); }
        public void Stop(int channel) { Check("kov_Varnel_PWMStop", VarnelNative.kov_Varnel_PWMStop(Slot, channel)); }
        public void Sync(int channel, bool member) { Check("kov_Varnel_SetSyncChannel", VarnelNative.kov_Varnel_SetSyncChannel(Slot, channel, member ? 1 : 0)); }

        public bool[] SyncGroup()
        {
            var flags = new int[ChannelCount];
            Check("kov_Varnel_GetSyncChannel", VarnelNative.kov_Varnel_GetSyncChannel(Slot, flags));
            return Array.ConvertAll(flags, f => f != 0);
        }

        public void SyncStart() { Check("kov_Varnel_SyncStart", VarnelNative.kov_Varnel_SyncStart(Slot)); }
        public void SyncStop() { Check("kov_Varnel_SyncStop", VarnelNative.kov_Varnel_SyncStop(Slot)); }
        public void Trigger(int channel, TriggerMode mode) { Check("kov_Varnel_SetHardwareTrigChannel", VarnelNative.kov_Varnel_SetHardwareTrigChannel(Slot, channel, (int)mode)); }

        /// <summary>A channel armed in both modes at once throws with Name
        /// BOTH_TRIGGER_BITS; a -1 that leaves the mode untouched is ERR_MODULE_ID.</summary>
        public TriggerMode GetTrigger(int channel)
        {
            const string function = "kov_Varnel_GetHardwareTrigChannel";
            const int untouched = int.MaxValue;
            int mode = untouched;
            short status = VarnelNative.kov_Varnel_GetHardwareTrigChannel(Slot, channel, ref mode);
            if (status < 0)
            {
                var text = mode == untouched ? HelpersNative.kov_status_text_of((int)Library.Varnel, status)
                                             : HelpersNative.kov_export_status_text(function, status);
                throw new VarnelException(function, status, text);
            }
            return (TriggerMode)mode;
        }
    }

    /// <summary>The encoder counter module in a slot, through kov_Ostrin.</summary>
    public sealed class Ostrin
    {
        public int Slot { get; private set; }

        public Ostrin(int slot) { Slot = slot; }

        static int Check(string function, int status)
        {
            if (status < 0)
                throw new OstrinException(function, status, HelpersNative.kov_export_status_text(function, status));
            return status;
        }

        public void Init() { Check("kov_Ostrin_Init", OstrinNative.kov_Ostrin_Init(Slot)); }
        public int FirmwareVersion() { return Check("kov_Ostrin_GetFirmwareVersion", OstrinNative.kov_Ostrin_GetFirmwareVersion(Slot)); }
        public static int LibVersion() { return Check("kov_Ostrin_GetLibVersion", OstrinNative.kov_Ostrin_GetLibVersion()); }

        public static string LibDate()
        {
            var date = new byte[Constants.OstrinLibDateSize];
            OstrinNative.kov_Ostrin_GetLibDate(date);
            return Encoding.ASCII.GetString(date, 0, Array.IndexOf(date, (byte)0));
        }

        public void SetMode(int axis, EncoderMode mode) { Check("kov_Ostrin_SetMode", OstrinNative.kov_Ostrin_SetMode(Slot, axis, (int)mode)); }

        public EncoderMode Mode(int axis)
        {
            int mode;
            Check("kov_Ostrin_GetMode", OstrinNative.kov_Ostrin_GetMode(Slot, axis, out mode));
            return (EncoderMode)mode;
        }

        public void SetXor(int axis, bool on) { Check("kov_Ostrin_SetXOR", OstrinNative.kov_Ostrin_SetXOR(Slot, axis, on ? 1 : 0)); }

        public bool Xor(int axis)
        {
            int value;
            Check("kov_Ostrin_GetXOR", OstrinNative.kov_Ostrin_GetXOR(Slot, axis, out value));
            return value != 0;
        }

        public void Reset(int axis) { Check("kov_Ostrin_ResetEncoder", OstrinNative.kov_Ostrin_ResetEncoder(Slot, axis)); }

        public uint Count(int axis)
        {
            uint count;
            Check("kov_Ostrin_Read32BitEncoder", OstrinNative.kov_Ostrin_Read32BitEncoder(Slot, axis, out count));
            return count;
        }

        /// <summary>The states of the axis's first, second and index lines.</summary>
        public bool[] Lines(int axis)
        {
            int first, second, index;
            Check("kov_Ostrin_GetLineStatus", OstrinNative.kov_Ostrin_GetLineStatus(Slot, axis, out first, out second, out index));
            return new[] { first != 0, second != 0, index != 0 };
        }

        public bool Index(int axis)
        {
            int index;
            Check("kov_Ostrin_GetIndex", OstrinNative.kov_Ostrin_GetIndex(Slot, axis, out index));
            return index != 0;
        }
    }

    /// <summary>The helper library's timing planner, status texts and mode names.</summary>
    public static class Planner
    {
        public static TimingPlan Duty(uint hz, uint percent) { return HelpersNative.kov_plan_duty(hz, percent); }
        public static TimingPlan DutyDeci(uint tenthsHz, uint tenthsPercent) { return HelpersNative.kov_plan_duty_deci(tenthsHz, tenthsPercent); }
        public static TimingPlan DutyFloat(float hz, float percent) { return HelpersNative.kov_plan_duty_float(hz, percent); }
        public static TimingPlan DutyCount(uint highUs, uint lowUs) { return HelpersNative.kov_plan_duty_count(highUs, lowUs); }
        public static StatusText StatusText(Library library, int status) { return HelpersNative.kov_status_text_of((int)library, status); }
        public static string EncoderModeName(int mode) { return Marshal.PtrToStringAnsi(HelpersNative.kov_encoder_mode_name(mode)); }
    }

    /// <summary>An axis's 32-bit counter carried into a 64-bit position.</summary>
    public sealed class PositionTracker
    {
        PositionTrackerState state;

        public PositionTracker(uint count) { HelpersNative.kov_tracker_start(ref state, count); }
        public long Update(uint count) { return HelpersNative.kov_tracker_update(ref state, count); }
        public long Position { get { return state.Position; } }
    }

    // ---- The simulated backplane ----

    /// <summary>The simulated backplane of this process. Making one resets
    /// the backplane and lays out the slots given (by default a PWM module
    /// in slot 2 and an encoder module in slot 4); Dispose resets it again.
    /// The drivers' tables are not reset (they live as long as the process).
    /// A faulty ULVEX_SIM_CONFIG throws SimulatorException first, before the
    /// reset replaces it (unless checkConfig is false).</summary>
    public sealed class Simulator : IDisposable
    {
        public Simulator() : this(new Dictionary<int, Module> { { 2, Module.Pwm }, { 4, Module.Encoder } }) { }

        public Simulator(IDictionary<int, Module> layout, bool checkConfig = true)
        {
            if (checkConfig)
            {
                string faults = ConfigError();
                if (faults.Length > 0)
                    throw new SimulatorException("ulvex_sim_config_error", Constants.SimConfigVariable + " has faults:\n" + faults.TrimEnd('\n'));
            }
            SimNative.ulvex_sim_reset();
            foreach (var slot in layout)
                Place(slot.Key, slot.Value);
        }

        public void Dispose() { SimNative.ulvex_sim_reset(); }

        static void Check(string function, int result, string what)
        {
            if (result != 0)
                throw new SimulatorException(function, what);
        }

        public void Reset() { SimNative.ulvex_sim_reset(); }

        /// <summary>Keeps the backplane in a session file between processes;
        /// only before anything uses the backplane (a new Simulator resets it,
        /// so read a session's state through SimNative or the drivers).</summary>
        public static void UseSession(string path, bool fresh)
        {
            Check("ulvex_sim_session_use", SimNative.ulvex_sim_session_use(path, fresh ? 1 : 0), "the backplane is in use already (or the path is empty)");
        }

        public void SessionSave() { Check("ulvex_sim_session_save", SimNative.ulvex_sim_session_save(), "no session, or its file cannot be written"); }

        /// <summary>The faults of the configuration pending from
        /// ULVEX_SIM_CONFIG, one a line; "" when none is pending.</summary>
        public static string ConfigError()
        {
            int length = (int)SimNative.ulvex_sim_config_error(null, UIntPtr.Zero);
            var buffer = new byte[length + 1];
            SimNative.ulvex_sim_config_error(buffer, (UIntPtr)buffer.Length);
            return Encoding.UTF8.GetString(buffer, 0, length);
        }

        /// <summary>Which output files have failed (Constants.SimOutput* bits,
        /// 0: none), with the failures in words.</summary>
        public int OutputState(out string text)
        {
            int flags = SimNative.ulvex_sim_output_state(null, UIntPtr.Zero);
            var buffer = new byte[4096];
            SimNative.ulvex_sim_output_state(buffer, (UIntPtr)buffer.Length);
            text = Encoding.UTF8.GetString(buffer, 0, Math.Max(0, Array.IndexOf(buffer, (byte)0)));
            return flags;
        }
        public void LoadConfig(string source) { Check("ulvex_sim_load_config", SimNative.ulvex_sim_load_config(source), "the configuration was refused (each fault is reported on standard error)"); }
        public void Place(int slot, Module module) { Check("ulvex_sim_place_module", SimNative.ulvex_sim_place_module(slot, (int)module), "slot or module out of range"); }

        public Module ModuleAt(int slot)
        {
            int module = SimNative.ulvex_sim_module_at(slot);
            if (module < 0)
                throw new SimulatorException("ulvex_sim_module_at", "slot out of range");
            return (Module)module;
        }

        public void SetFirmware(int slot, byte version) { Check("ulvex_sim_set_firmware_version", SimNative.ulvex_sim_set_firmware_version(slot, version), "no module in the slot"); }
        public void SetSlotLimit(int limit) { SimNative.ulvex_sim_set_slot_limit(limit); }
        public void Advance(ulong us) { SimNative.ulvex_sim_advance(us); }

        public void AdvanceTo(ulong us)
        {
            if (us < Now)
                throw new ArgumentOutOfRangeException("us", "lies before the current virtual time");
            Advance(us - Now);
        }

        public ulong Now { get { return SimNative.ulvex_sim_now(); } }

        public void SetRegister(int slot, uint reg, uint value) { Check("ulvex_sim_set_register", SimNative.ulvex_sim_set_register(slot, reg, value), "slot or register out of range"); }
        public void QueueReads(int slot, uint reg, params uint[] values) { Check("ulvex_sim_queue_reads", SimNative.ulvex_sim_queue_reads(slot, reg, values, (UIntPtr)values.Length), "slot or register out of range"); }
        public void ClearRegister(int slot, uint reg) { Check("ulvex_sim_clear_register", SimNative.ulvex_sim_clear_register(slot, reg), "slot or register out of range"); }

        public void SetInputs(int slot, byte lines) { Check("ulvex_sim_pwm_set_inputs", SimNative.ulvex_sim_pwm_set_inputs(slot, lines), "no PWM module in the slot"); }
        public void SetTrigger(int slot, byte level) { Check("ulvex_sim_pwm_set_trigger", SimNative.ulvex_sim_pwm_set_trigger(slot, level), "no PWM module in the slot, or a level not 0 or 1"); }

        public void TriggerPulse(int slot, ulong widthUs)
        {
            SetTrigger(slot, 1);
            Advance(widthUs);
            SetTrigger(slot, 0);
        }

        public int Output(int slot, int channel)
        {
            int level = SimNative.ulvex_sim_pwm_output(slot, channel);
            if (level < 0)
                throw new SimulatorException("ulvex_sim_pwm_output", "no PWM module in the slot, or channel out of range");
            return level;
        }

        public void FailSelect(int slot, int count) { Check("ulvex_sim_pwm_fail_select", SimNative.ulvex_sim_pwm_fail_select(slot, count), "no PWM module in the slot, or count out of range"); }

        /// <summary>What a count register pair holding 0 lasts:
        /// Constants.SimZeroPairEmpty (0 us, the default) or SimZeroPairFull.</summary>
        public void SetZeroPair(int slot, int reading) { Check("ulvex_sim_pwm_set_zero_pair", SimNative.ulvex_sim_pwm_set_zero_pair(slot, reading), "no PWM module in the slot, or a reading not 0 or 1"); }

        public SimPwmChannel PwmChannel(int slot, int channel)
        {
            SimPwmChannel state;
            Check("ulvex_sim_pwm_get_channel", SimNative.ulvex_sim_pwm_get_channel(slot, channel, out state), "no PWM module in the slot, or channel out of range");
            return state;
        }

        public SimPwmMasks PwmMasks(int slot)
        {
            SimPwmMasks masks;
            Check("ulvex_sim_pwm_get_masks", SimNative.ulvex_sim_pwm_get_masks(slot, out masks), "no PWM module in the slot");
            return masks;
        }

        const string AxisFault = "no encoder module in the slot, or axis or value out of range";
        public void SetCounter(int slot, int axis, uint count) { Check("ulvex_sim_encoder_set_counter", SimNative.ulvex_sim_encoder_set_counter(slot, axis, count), AxisFault); }

        public uint Counter(int slot, int axis)
        {
            uint count;
            Check("ulvex_sim_encoder_get_counter", SimNative.ulvex_sim_encoder_get_counter(slot, axis, out count), AxisFault);
            return count;
        }

        public void SetLines(int slot, int axis, byte lines) { Check("ulvex_sim_encoder_set_lines", SimNative.ulvex_sim_encoder_set_lines(slot, axis, lines), AxisFault); }
        public void SetIndex(int slot, int axis, int level) { Check("ulvex_sim_encoder_set_index", SimNative.ulvex_sim_encoder_set_index(slot, axis, level), AxisFault); }
        public void Move(int slot, int axis, int steps, uint stepsPerSecond) { Check("ulvex_sim_encoder_move", SimNative.ulvex_sim_encoder_move(slot, axis, steps, stepsPerSecond), AxisFault); }
        public void StickLines(int slot, int axis, byte mask, byte levels) { Check("ulvex_sim_encoder_stick_lines", SimNative.ulvex_sim_encoder_stick_lines(slot, axis, mask, levels), AxisFault); }

        /// <summary>Every port access the trace keeps, oldest first.</summary>
        public SimAccess[] Trace()
        {
            ulong size = (ulong)SimNative.ulvex_sim_trace_size();
            var entries = new List<SimAccess>();
            for (ulong i = 0; i < size; ++i)
            {
                SimAccess access;
                if (SimNative.ulvex_sim_trace_get((UIntPtr)i, out access) == 0)
                    entries.Add(access);
            }
            return entries.ToArray();
        }

        /// <summary>The trace from cursor on, read at one instant; cursor moves
        /// past what was read and missed (entries no longer kept).</summary>
        public SimAccess[] TraceRead(ref ulong cursor, out ulong missed, int capacity = 4096)
        {
            var buffer = new SimAccess[capacity];
            int got = (int)SimNative.ulvex_sim_trace_read(ref cursor, buffer, (UIntPtr)capacity, out missed);
            Array.Resize(ref buffer, got);
            return buffer;
        }

        /// <summary>The trace in words, one line an entry.</summary>
        public string[] TraceText()
        {
            ulong size = (ulong)SimNative.ulvex_sim_trace_size();
            var lines = new string[size];
            for (ulong i = 0; i < size; ++i)
            {
                int length = (int)SimNative.ulvex_sim_trace_format((UIntPtr)i, null, UIntPtr.Zero);
                var buffer = new byte[length + 1];
                SimNative.ulvex_sim_trace_format((UIntPtr)i, buffer, (UIntPtr)buffer.Length);
                lines[i] = Encoding.UTF8.GetString(buffer, 0, length);
            }
            return lines;
        }

        public void TraceClear() { SimNative.ulvex_sim_trace_clear(); }
        public void TraceSetCapacity(ulong capacity) { SimNative.ulvex_sim_trace_set_capacity((UIntPtr)capacity); }
        public ulong TraceDropped() { return SimNative.ulvex_sim_trace_dropped(); }
        public void TraceEnable(bool on) { SimNative.ulvex_sim_trace_enable(on ? 1 : 0); }

        public SimTraceSettings TraceSettings()
        {
            SimTraceSettings settings;
            SimNative.ulvex_sim_trace_get_settings(out settings);
            return settings;
        }
        public void TraceWrite(string path) { Check("ulvex_sim_trace_write", SimNative.ulvex_sim_trace_write(path), "cannot write " + path); }

        public void VcdOpen(string path)
        {
            if (SimNative.ulvex_sim_vcd_open(path) != 0)
            {
                string text;
                OutputState(out text);
                throw new SimulatorException("ulvex_sim_vcd_open", text.Length > 0 ? text.TrimEnd('\n') : "cannot write " + path);
            }
        }

        /// <summary>Closes the VCD file; throws if a write of it failed.</summary>
        public void VcdClose()
        {
            string text;
            int flags = OutputState(out text);
            SimNative.ulvex_sim_vcd_close();
            if ((flags & Constants.SimOutputVcdFailed) != 0)
                throw new SimulatorException("ulvex_sim_vcd_close", text.TrimEnd('\n'));
        }

        /// <summary>Starts a new record of value changes (0: the default capacity).</summary>
        public void RecordStart(ulong capacity = 0) { Check("ulvex_sim_record_start", SimNative.ulvex_sim_record_start((UIntPtr)capacity), "capacity above the limit"); }
        public void RecordStop() { SimNative.ulvex_sim_record_stop(); }

        public SimRecordInfo RecordInfo()
        {
            SimRecordInfo info;
            SimNative.ulvex_sim_record_get_info(out info);
            return info;
        }

        /// <summary>The kept entries of the record from sequence from on, oldest first.</summary>
        public SimChange[] Changes(ulong from = 0)
        {
            var all = new List<SimChange>();
            var buffer = new SimChange[4096];
            for (;;)
            {
                int got = (int)SimNative.ulvex_sim_record_read(from, buffer, (UIntPtr)buffer.Length);
                for (int i = 0; i < got; ++i)
                    all.Add(buffer[i]);
                if (got < buffer.Length)
                    return all.ToArray();
                from = buffer[got - 1].Sequence + 1;
            }
        }

        /// <summary>The kept entries at or after virtual time us.</summary>
        public SimChange[] ChangesSince(ulong us) { return Changes(SimNative.ulvex_sim_record_seek(us)); }

        /// <summary>Records us microseconds of virtual time from now and returns every entry.</summary>
        public SimChange[] RecordSpan(ulong us, ulong capacity = 0)
        {
            RecordStart(capacity);
            Advance(us);
            RecordStop();
            return Changes();
        }
    }
}
