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

    /// <summary>One traced port access (ulvex_sim_access).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimAccess
    {
        /// <summary>What the access was: an AccessKind value.</summary>
        public int Kind; // AccessKind
        /// <summary>The backplane address read or written.</summary>
        public uint Address;
        /// <summary>For a read, what it returned; for a write, what the caller passed; for the slot-limit query, its result.</summary>
        public uint Value;
    }

    /// <summary>What a replay of a trace file did (ulvex_sim_replay_report).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimReplayReport
    {
        /// <summary>Accesses made again.</summary>
        public ulong Records;
        /// <summary>Reads (and slot-limit queries) compared with the model.</summary>
        public ulong Compared;
        /// <summary>Of them, those the model answered otherwise.</summary>
        public ulong Differences;
        /// <summary>A proxy's places without a whole record (a kill).</summary>
        public ulong CutShort;
        /// <summary>The clock when the first access was made again, in microseconds.</summary>
        public ulong StartUs;
        /// <summary>The module (a Module value) placed in each of the 8 slots.</summary>
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public int[] Modules;
        /// <summary>The first difference's time in the trace, in microseconds.</summary>
        public ulong FirstTimeUs;
        /// <summary>The first difference's sequence number (or line's place).</summary>
        public ulong FirstSequence;
        /// <summary>The first difference's address.</summary>
        public uint FirstAddress;
        /// <summary>What the trace says the first difference answered.</summary>
        public uint FirstRecorded;
        /// <summary>What the model answered there.</summary>
        public uint FirstModel;
    }

    /// <summary>Receives one line of text, size bytes without a newline (ulvex_sim_line_sink).</summary>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void SimLineSink(IntPtr context, IntPtr line, UIntPtr size);

    /// <summary>The trace's settings and fill (ulvex_sim_trace_settings).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimTraceSettings
    {
        /// <summary>How many entries the trace keeps.</summary>
        public UIntPtr Capacity;
        /// <summary>1 while the trace records, else 0.</summary>
        public int Enabled;
        /// <summary>How many entries it holds now.</summary>
        public UIntPtr Size;
        /// <summary>How many entries it dropped for room.</summary>
        public ulong Dropped;
    }

    /// <summary>What reached one channel of a simulated PWM module (ulvex_sim_pwm_channel).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimPwmChannel
    {
        /// <summary>The latched high count.</summary>
        public ushort HighCount;
        /// <summary>The latched low count.</summary>
        public ushort LowCount;
        /// <summary>The latched number of pulses of a burst.</summary>
        public ushort BurstCount;
        /// <summary>The configuration byte last written.</summary>
        public byte Config;
        /// <summary>The prescaler of the configuration byte.</summary>
        public byte Prescaler;
        /// <summary>The enable flag of the configuration byte.</summary>
        public byte Enable;
        /// <summary>The count mode of the configuration byte (CountMode).</summary>
        public byte CountMode;
        /// <summary>How many times the channel was started.</summary>
        public uint Starts;
    }

    /// <summary>The selection and the sync and trigger masks of a simulated PWM module (ulvex_sim_pwm_masks).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimPwmMasks
    {
        /// <summary>The channel selection register.</summary>
        public byte Selection;
        /// <summary>The sync group, channel n in bit n.</summary>
        public byte SyncMask;
        /// <summary>The channels armed for trigger mode 1 (rising edge).</summary>
        public byte Trigger1Mask;
        /// <summary>The channels armed for trigger mode 2 (falling edge).</summary>
        public byte Trigger2Mask;
        /// <summary>How many sync starts the module saw.</summary>
        public uint SyncStarts;
        /// <summary>How many sync stops the module saw.</summary>
        public uint SyncStops;
    }

    /// <summary>One entry of the record of value changes (ulvex_sim_change).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimChange
    {
        /// <summary>The entry's number in the record, counting from 0.</summary>
        public ulong Sequence;
        /// <summary>Virtual time of the change, in microseconds.</summary>
        public ulong Time; // microseconds
        /// <summary>The slot of the module.</summary>
        public int Slot;
        /// <summary>Which signal changed: a Signal value.</summary>
        public int Signal; // Signal
        /// <summary>The channel, input or axis number of the signal.</summary>
        public int Index;
        /// <summary>The new value: 0 or 1 for a line, the count for an axis's counter.</summary>
        public uint Value;
        /// <summary>Constants.SimChangeInitial for a start value, else 0.</summary>
        public uint Flags; // Constants.SimChangeInitial
        /// <summary>Reserved, 0.</summary>
        public uint Reserved;

        /// <summary>True for a signal's value at the start of the record rather than a change.</summary>
        public bool Initial { get { return (Flags & Constants.SimChangeInitial) != 0; } }
    }

    /// <summary>The state of the record of value changes (ulvex_sim_record_info).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SimRecordInfo
    {
        /// <summary>Virtual time at which the record started, in microseconds.</summary>
        public ulong StartTime;
        /// <summary>The sequence number of the oldest entry kept.</summary>
        public ulong First;
        /// <summary>The sequence number the next entry gets.</summary>
        public ulong Next;
        /// <summary>How many entries were dropped for room.</summary>
        public ulong Dropped;
        /// <summary>How many entries the record keeps.</summary>
        public uint Capacity;
        /// <summary>1 while recording, else 0.</summary>
        public int Recording;
    }

    /// <summary>What a timing request becomes with the PWM driver's own rules (kov_timing_plan).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct TimingPlan
    {
        /// <summary>0, or the status the driver would answer (VarnelStatus).</summary>
        public int Status;
        /// <summary>The prescaler chosen.</summary>
        public byte Prescaler;
        /// <summary>Microseconds per count at that prescaler.</summary>
        public uint CountUs;
        /// <summary>The high count written to the module.</summary>
        public uint HighCount;
        /// <summary>The low count written to the module.</summary>
        public uint LowCount;
        /// <summary>The high time, in microseconds.</summary>
        public uint HighUs;
        /// <summary>The low time, in microseconds.</summary>
        public uint LowUs;
        /// <summary>The frequency asked for, in hertz.</summary>
        public double RequestedFrequencyHz;
        /// <summary>The duty cycle asked for, in percent.</summary>
        public double RequestedDutyPercent;
        /// <summary>The period the module makes, in microseconds.</summary>
        public uint AchievedPeriodUs;
        /// <summary>The frequency the module makes, in hertz.</summary>
        public double AchievedFrequencyHz;
        /// <summary>The duty cycle the module makes, in percent.</summary>
        public double AchievedDutyPercent;
        /// <summary>Achieved minus requested frequency, in hertz.</summary>
        public double FrequencyErrorHz;
        /// <summary>The frequency error in percent of the request.</summary>
        public double FrequencyErrorPercent;
        /// <summary>Achieved minus requested duty cycle, in percentage points.</summary>
        public double DutyErrorPercent;
        /// <summary>Constants.ZeroPair* bits: which count register pairs hold 0.</summary>
        public uint ZeroPairs; // Constants.ZeroPair* bits

        /// <summary>True when Status is 0.</summary>
        public bool Ok { get { return Status == 0; } }
    }

    /// <summary>A status's name and meaning as the helper library gives them (kov_status_text).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct StatusText
    {
        /// <summary>The name, a static C string of the helper library.</summary>
        public IntPtr NamePointer;
        /// <summary>The meaning, a static C string of the helper library.</summary>
        public IntPtr MeaningPointer;

        /// <summary>The status's name, such as "ERR_SLOT".</summary>
        public string Name { get { return Marshal.PtrToStringAnsi(NamePointer); } }
        /// <summary>The status's meaning, one line.</summary>
        public string Meaning { get { return Marshal.PtrToStringAnsi(MeaningPointer); } }
    }

    /// <summary>A position tracker's state (kov_position_tracker).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PositionTrackerState
    {
        /// <summary>The 64-bit position.</summary>
        public long Position;
        /// <summary>The 32-bit count of the last update.</summary>
        public uint LastCount;
    }

    // ---- The exports ----

    /// <summary>kov_Varnel.h, as declared there.</summary>
    public static class VarnelNative
    {
        const string Dll = "kov_Varnel";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        /// <summary>The export kov_Varnel_Init of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_Init(int slot);
        /// <summary>The export kov_Varnel_GetFirmwareVersion of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetFirmwareVersion(int slot);
        /// <summary>The export kov_Varnel_GetLibVersion of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetLibVersion();
        /// <summary>The export kov_Varnel_GetLibDate of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetLibDate(byte[] date);
        /// <summary>The export kov_Varnel_GetDI of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetDI(int slot, out int value, [Out] int[] inputs);
        /// <summary>The export kov_Varnel_SetPWMDutyCount of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDutyCount(int slot, int channel, uint high, uint low);
        /// <summary>The export kov_Varnel_SetPWMDuty of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDuty(int slot, int channel, uint frequency, uint duty);
        /// <summary>The export kov_Varnel_SetPWMDutyDeci of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDutyDeci(int slot, int channel, uint frequency, uint duty);
        /// <summary>The export kov_Varnel_SetPWMDutyFloat of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMDutyFloat(int slot, int channel, float frequency, float duty);
        /// <summary>The export kov_Varnel_SetBurstCount of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetBurstCount(int slot, int channel, uint count);
        /// <summary>The export kov_Varnel_SetPWMCountMode of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetPWMCountMode(int slot, int channel, int mode);
        /// <summary>The export kov_Varnel_PWMStart of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_PWMStart(int slot, int channel);
        /// <summary>The export kov_Varnel_PWMStop of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_PWMStop(int slot, int channel);
        /// <summary>The export kov_Varnel_SetSyncChannel of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetSyncChannel(int slot, int channel, int flag);
        /// <summary>The export kov_Varnel_GetSyncChannel of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetSyncChannel(int slot, [Out] int[] flags);
        /// <summary>The export kov_Varnel_SyncStart of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SyncStart(int slot);
        /// <summary>The export kov_Varnel_SyncStop of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SyncStop(int slot);
        /// <summary>The export kov_Varnel_SetHardwareTrigChannel of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_SetHardwareTrigChannel(int slot, int channel, int mode);
        /// <summary>The export kov_Varnel_GetHardwareTrigChannel of kov_Varnel.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Varnel_GetHardwareTrigChannel(int slot, int channel, ref int mode);
    }

    /// <summary>kov_Ostrin.h, as declared there.</summary>
    public static class OstrinNative
    {
        const string Dll = "kov_Ostrin";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        /// <summary>The export kov_Ostrin_Init of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_Init(int slot);
        /// <summary>The export kov_Ostrin_GetFirmwareVersion of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Ostrin_GetFirmwareVersion(int slot);
        /// <summary>The export kov_Ostrin_GetLibVersion of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern short kov_Ostrin_GetLibVersion();
        /// <summary>The export kov_Ostrin_GetLibDate of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void kov_Ostrin_GetLibDate(byte[] date);
        /// <summary>The export kov_Ostrin_SetMode of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_SetMode(int slot, int axis, int mode);
        /// <summary>The export kov_Ostrin_GetMode of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetMode(int slot, int axis, out int mode);
        /// <summary>The export kov_Ostrin_SetXOR of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_SetXOR(int slot, int axis, int value);
        /// <summary>The export kov_Ostrin_GetXOR of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetXOR(int slot, int axis, out int value);
        /// <summary>The export kov_Ostrin_ResetEncoder of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_ResetEncoder(int slot, int axis);
        /// <summary>The export kov_Ostrin_Read32BitEncoder of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_Read32BitEncoder(int slot, int axis, out uint count);
        /// <summary>The export kov_Ostrin_GetLineStatus of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetLineStatus(int slot, int axis, out int first, out int second, out int index);
        /// <summary>The export kov_Ostrin_GetIndex of kov_Ostrin.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int kov_Ostrin_GetIndex(int slot, int axis, out int index);
    }

    /// <summary>kov_helpers.h, as declared there.</summary>
    public static class HelpersNative
    {
        const string Dll = "kov_helpers";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        /// <summary>The export kov_plan_duty_count of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty_count(uint highUs, uint lowUs);
        /// <summary>The export kov_plan_duty of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty(uint frequencyHz, uint dutyPercent);
        /// <summary>The export kov_plan_duty_deci of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty_deci(uint frequencyTenthsHz, uint dutyTenthsPercent);
        /// <summary>The export kov_plan_duty_float of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern TimingPlan kov_plan_duty_float(float frequencyHz, float dutyPercent);
        /// <summary>The export kov_status_text_of of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern StatusText kov_status_text_of(int library, int status);
        /// <summary>The export kov_export_status_text of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern StatusText kov_export_status_text([MarshalAs(UnmanagedType.LPStr)] string exportName, int status);
        /// <summary>The export kov_tracker_start of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void kov_tracker_start(ref PositionTrackerState tracker, uint count);
        /// <summary>The export kov_tracker_update of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern long kov_tracker_update(ref PositionTrackerState tracker, uint count);
        /// <summary>The export kov_encoder_mode_name of kov_helpers.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern IntPtr kov_encoder_mode_name(int mode);
    }

    /// <summary>ulvex_sim.h, the simulated backplane's control API, as declared there.</summary>
    public static class SimNative
    {
        const string Dll = "UlvexSDK";
        const CallingConvention Cdecl = CallingConvention.Cdecl;

        /// <summary>The export ulvex_sim_reset of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_reset();
        /// <summary>The export ulvex_sim_place_module of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_place_module(int slot, int module);
        /// <summary>The export ulvex_sim_module_at of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_module_at(int slot);
        /// <summary>The export ulvex_sim_set_firmware_version of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_set_firmware_version(int slot, byte version);
        /// <summary>The export ulvex_sim_set_register of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_set_register(int slot, uint reg, uint value);
        /// <summary>The export ulvex_sim_queue_reads of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_queue_reads(int slot, uint reg, uint[] values, UIntPtr count);
        /// <summary>The export ulvex_sim_clear_register of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_clear_register(int slot, uint reg);
        /// <summary>The export ulvex_sim_set_slot_limit of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_set_slot_limit(int limit);
        /// <summary>The export ulvex_sim_advance of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_advance(ulong microseconds);
        /// <summary>The export ulvex_sim_now of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern ulong ulvex_sim_now();
        /// <summary>The export ulvex_sim_vcd_open of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_vcd_open([MarshalAs(UnmanagedType.LPStr)] string path);
        /// <summary>The export ulvex_sim_vcd_close of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_vcd_close();
        /// <summary>The export ulvex_sim_pwm_set_inputs of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_set_inputs(int slot, byte lines);
        /// <summary>The export ulvex_sim_pwm_get_inputs of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_get_inputs(int slot);
        /// <summary>The export ulvex_sim_pwm_set_trigger of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_set_trigger(int slot, byte level);
        /// <summary>The export ulvex_sim_pwm_output of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_output(int slot, int channel);
        /// <summary>The export ulvex_sim_pwm_fail_select of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_fail_select(int slot, int count);
        /// <summary>The export ulvex_sim_pwm_set_zero_pair of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_set_zero_pair(int slot, int reading);
        /// <summary>The export ulvex_sim_pwm_get_channel of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_get_channel(int slot, int channel, out SimPwmChannel state);
        /// <summary>The export ulvex_sim_pwm_get_masks of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_pwm_get_masks(int slot, out SimPwmMasks masks);
        /// <summary>The export ulvex_sim_encoder_set_counter of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_set_counter(int slot, int axis, uint count);
        /// <summary>The export ulvex_sim_encoder_get_counter of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_get_counter(int slot, int axis, out uint count);
        /// <summary>The export ulvex_sim_encoder_set_lines of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_set_lines(int slot, int axis, byte lines);
        /// <summary>The export ulvex_sim_encoder_set_index of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_set_index(int slot, int axis, int level);
        /// <summary>The export ulvex_sim_encoder_move of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_move(int slot, int axis, int steps, uint stepsPerSecond);
        /// <summary>The export ulvex_sim_encoder_stick_lines of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_encoder_stick_lines(int slot, int axis, byte mask, byte levels);
        /// <summary>The export ulvex_sim_trace_size of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_trace_size();
        /// <summary>The export ulvex_sim_trace_get of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_get(UIntPtr index, out SimAccess access);
        /// <summary>The export ulvex_sim_trace_read of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_trace_read(ref ulong cursor, [Out] SimAccess[] entries, UIntPtr capacity, out ulong missed);
        /// <summary>The export ulvex_sim_trace_clear of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_trace_clear();
        /// <summary>The export ulvex_sim_trace_set_capacity of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_trace_set_capacity(UIntPtr capacity);
        /// <summary>The export ulvex_sim_trace_dropped of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern ulong ulvex_sim_trace_dropped();
        /// <summary>The export ulvex_sim_trace_enable of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_trace_enable(int on);
        /// <summary>The export ulvex_sim_trace_get_settings of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_get_settings(out SimTraceSettings settings);
        /// <summary>The export ulvex_sim_trace_format of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_trace_format(UIntPtr index, byte[] buffer, UIntPtr size);
        /// <summary>The export ulvex_sim_trace_write of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_write([MarshalAs(UnmanagedType.LPStr)] string path);
        /// <summary>The export ulvex_sim_trace_file_decode of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern long ulvex_sim_trace_file_decode([MarshalAs(UnmanagedType.LPStr)] string path, int json, SimLineSink sink, IntPtr context, byte[] error, UIntPtr errorSize);
        /// <summary>The export ulvex_sim_trace_replay of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_trace_replay([MarshalAs(UnmanagedType.LPStr)] string path, [MarshalAs(UnmanagedType.LPStr)] string vcdPath, out SimReplayReport report, byte[] error, UIntPtr errorSize);
        /// <summary>The export ulvex_sim_record_start of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_record_start(UIntPtr capacity);
        /// <summary>The export ulvex_sim_record_stop of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_record_stop();
        /// <summary>The export ulvex_sim_record_read of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_record_read(ulong from, [Out] SimChange[] entries, UIntPtr max);
        /// <summary>The export ulvex_sim_record_seek of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern ulong ulvex_sim_record_seek(ulong time);
        /// <summary>The export ulvex_sim_record_get_info of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_record_get_info(out SimRecordInfo info);
        /// <summary>The export ulvex_sim_signal_name of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_signal_name(int slot, int signal, int index, byte[] name, UIntPtr size);
        /// <summary>The export ulvex_sim_on_stop of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern void ulvex_sim_on_stop(IntPtr handler);
        /// <summary>The export ulvex_sim_load_config of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_load_config([MarshalAs(UnmanagedType.LPStr)] string source);
        /// <summary>The export ulvex_sim_config_error of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern UIntPtr ulvex_sim_config_error(byte[] buffer, UIntPtr size);
        /// <summary>The export ulvex_sim_output_state of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_output_state(byte[] buffer, UIntPtr size);
        /// <summary>The export ulvex_sim_session_use of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_session_use([MarshalAs(UnmanagedType.LPStr)] string path, int fresh);
        /// <summary>The export ulvex_sim_session_save of ulvex_sim.h, as declared there.</summary>
        [DllImport(Dll, CallingConvention = Cdecl)] public static extern int ulvex_sim_session_save();
    }

    // ---- Errors ----

    /// <summary>A driver export answered a failing status: Status the number,
    /// Name and Text as the helper library gives them for this export
    /// ("ERR_CHANNEL", or "START_FAILED" for kov_Varnel_PWMStart's own -1),
    /// Function the export's name.</summary>
    public class KovException : Exception
    {
        /// <summary>The number the export returned (negative).</summary>
        public int Status { get; private set; }
        /// <summary>The status's name for this export ("ERR_CHANNEL", "START_FAILED").</summary>
        public string Name { get; private set; }
        /// <summary>The status's meaning, one line.</summary>
        public string Text { get; private set; }
        /// <summary>The export's C name.</summary>
        public string Function { get; private set; }

        /// <summary>The exception for status of export function, with its text.</summary>
        public KovException(string function, int status, StatusText text)
            : base(function + ": " + status + " " + text.Name + ": " + text.Meaning)
        {
            Function = function;
            Status = status;
            Name = text.Name;
            Text = text.Meaning;
        }
    }

    /// <summary>A failing status of the PWM driver kov_Varnel.</summary>
    public sealed class VarnelException : KovException
    {
        /// <summary>The status as a VarnelStatus.</summary>
        public VarnelStatus Code { get { return (VarnelStatus)Status; } }
        /// <summary>The exception for status of export function, with its text.</summary>
        public VarnelException(string function, int status, StatusText text) : base(function, status, text) { }
    }

    /// <summary>A failing status of the encoder driver kov_Ostrin.</summary>
    public sealed class OstrinException : KovException
    {
        /// <summary>The status as an OstrinStatus.</summary>
        public OstrinStatus Code { get { return (OstrinStatus)Status; } }
        /// <summary>The exception for status of export function, with its text.</summary>
        public OstrinException(string function, int status, StatusText text) : base(function, status, text) { }
    }

    /// <summary>A control call of the simulated backplane refused its arguments.</summary>
    public sealed class SimulatorException : Exception
    {
        /// <summary>The control call's C name.</summary>
        public string Function { get; private set; }
        /// <summary>The exception for control call function, with what went wrong.</summary>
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
        /// <summary>Channels of the module, numbered 0 to 7.</summary>
        public const int ChannelCount = Constants.VarnelChannelCount;
        /// <summary>The module's slot.</summary>
        public int Slot { get; private set; }

        /// <summary>The PWM module in slot (0 to 7; the driver checks it at each call).</summary>
        public Varnel(int slot) { Slot = slot; }

        static int Check(string function, short status)
        {
            if (status < 0)
                throw new VarnelException(function, status, HelpersNative.kov_export_status_text(function, status));
            return status;
        }

        /// <summary>Initialises the module (kov_Varnel_Init); every channel stops.</summary>
        public void Init() { Check("kov_Varnel_Init", VarnelNative.kov_Varnel_Init(Slot)); }
        /// <summary>The module's firmware version, 0 to 255 (kov_Varnel_GetFirmwareVersion).</summary>
        public int FirmwareVersion() { return Check("kov_Varnel_GetFirmwareVersion", VarnelNative.kov_Varnel_GetFirmwareVersion(Slot)); }
        /// <summary>The library's version number, 0x1005 (kov_Varnel_GetLibVersion).</summary>
        public static int LibVersion() { return Check("kov_Varnel_GetLibVersion", VarnelNative.kov_Varnel_GetLibVersion()); }

        /// <summary>The library's date, such as "Jul 30 2009" (kov_Varnel_GetLibDate).</summary>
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

        /// <summary>The 8 digital inputs, input n in bit n (kov_Varnel_GetDI).</summary>
        public int DigitalInputs() { bool[] lines; return DigitalInputs(out lines); }

        /// <summary>Frequency in whole hertz, duty cycle in whole percent, 0 to 100 (kov_Varnel_SetPWMDuty).</summary>
        public void SetDuty(int channel, uint hz, uint percent) { Check("kov_Varnel_SetPWMDuty", VarnelNative.kov_Varnel_SetPWMDuty(Slot, channel, hz, percent)); }
        /// <summary>Frequency in tenths of a hertz, duty cycle in tenths of a percent, 0 to 1000 (kov_Varnel_SetPWMDutyDeci).</summary>
        public void SetDutyDeci(int channel, uint tenthsHz, uint tenthsPercent) { Check("kov_Varnel_SetPWMDutyDeci", VarnelNative.kov_Varnel_SetPWMDutyDeci(Slot, channel, tenthsHz, tenthsPercent)); }
        /// <summary>Frequency in hertz and duty cycle in percent; the driver truncates both to tenths (kov_Varnel_SetPWMDutyFloat).</summary>
        public void SetDutyFloat(int channel, float hz, float percent) { Check("kov_Varnel_SetPWMDutyFloat", VarnelNative.kov_Varnel_SetPWMDutyFloat(Slot, channel, hz, percent)); }
        /// <summary>The high and low times in microseconds, each 0 to 8,388,608 (kov_Varnel_SetPWMDutyCount).</summary>
        public void SetDutyCount(int channel, uint highUs, uint lowUs) { Check("kov_Varnel_SetPWMDutyCount", VarnelNative.kov_Varnel_SetPWMDutyCount(Slot, channel, highUs, lowUs)); }
        /// <summary>The number of pulses of a burst; choose CountMode.Burst first, which resets it to 1 (kov_Varnel_SetBurstCount).</summary>
        public void Burst(int channel, uint count) { Check("kov_Varnel_SetBurstCount", VarnelNative.kov_Varnel_SetBurstCount(Slot, channel, count)); }
        /// <summary>Continuous or burst output (kov_Varnel_SetPWMCountMode).</summary>
        public void SetCountMode(int channel, CountMode mode) { Check("kov_Varnel_SetPWMCountMode", VarnelNative.kov_Varnel_SetPWMCountMode(Slot, channel, (int)mode)); }
        /// <summary>Enables and starts channel (kov_Varnel_PWMStart).</summary>
        public void Start(int channel) { Check("kov_Varnel_PWMStart", VarnelNative.kov_Varnel_PWMStart(Slot, channel)); }
        /// <summary>Stops channel, leaving it enabled for its next start (kov_Varnel_PWMStop).</summary>
        public void Stop(int channel) { Check("kov_Varnel_PWMStop", VarnelNative.kov_Varnel_PWMStop(Slot, channel)); }
        /// <summary>Puts channel into the sync group (which enables it) or, with member false, takes it out (kov_Varnel_SetSyncChannel).</summary>
        public void Sync(int channel, bool member) { Check("kov_Varnel_SetSyncChannel", VarnelNative.kov_Varnel_SetSyncChannel(Slot, channel, member ? 1 : 0)); }

        /// <summary>For each channel, whether the module has it in the sync group (kov_Varnel_GetSyncChannel).</summary>
        public bool[] SyncGroup()
        {
            var flags = new int[ChannelCount];
            Check("kov_Varnel_GetSyncChannel", VarnelNative.kov_Varnel_GetSyncChannel(Slot, flags));
            return Array.ConvertAll(flags, f => f != 0);
        }

        /// <summary>Starts every channel of the sync group at once (kov_Varnel_SyncStart).</summary>
        public void SyncStart() { Check("kov_Varnel_SyncStart", VarnelNative.kov_Varnel_SyncStart(Slot)); }
        /// <summary>Stops every channel of the sync group at once (kov_Varnel_SyncStop).</summary>
        public void SyncStop() { Check("kov_Varnel_SyncStop", VarnelNative.kov_Varnel_SyncStop(Slot)); }
        /// <summary>Arms channel for the hardware trigger (Mode1: rising edge, Mode2: falling edge) or disarms it (Off) (kov_Varnel_SetHardwareTrigChannel).</summary>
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
        /// <summary>The module's slot.</summary>
        public int Slot { get; private set; }

        /// <summary>The encoder module in slot (0 to 7; the driver checks it at each call).</summary>
        public Ostrin(int slot) { Slot = slot; }

        static int Check(string function, int status)
        {
            if (status < 0)
                throw new OstrinException(function, status, HelpersNative.kov_export_status_text(function, status));
            return status;
        }

        /// <summary>Initialises the module (kov_Ostrin_Init).</summary>
        public void Init() { Check("kov_Ostrin_Init", OstrinNative.kov_Ostrin_Init(Slot)); }
        /// <summary>The firmware version byte of whatever sits in the slot; the export makes no module check (kov_Ostrin_GetFirmwareVersion).</summary>
        public int FirmwareVersion() { return Check("kov_Ostrin_GetFirmwareVersion", OstrinNative.kov_Ostrin_GetFirmwareVersion(Slot)); }
        /// <summary>The library's version number, 0x1006 (kov_Ostrin_GetLibVersion).</summary>
        public static int LibVersion() { return Check("kov_Ostrin_GetLibVersion", OstrinNative.kov_Ostrin_GetLibVersion()); }

        /// <summary>The library's date, such as "Sep 16 2009" (kov_Ostrin_GetLibDate).</summary>
        public static string LibDate()
        {
            var date = new byte[Constants.OstrinLibDateSize];
            OstrinNative.kov_Ostrin_GetLibDate(date);
            return Encoding.ASCII.GetString(date, 0, Array.IndexOf(date, (byte)0));
        }

        /// <summary>Sets the axis's counting mode and resets its counter (kov_Ostrin_SetMode).</summary>
        public void SetMode(int axis, EncoderMode mode) { Check("kov_Ostrin_SetMode", OstrinNative.kov_Ostrin_SetMode(Slot, axis, (int)mode)); }

        /// <summary>The axis's counting mode as the module holds it (kov_Ostrin_GetMode).</summary>
        public EncoderMode Mode(int axis)
        {
            int mode;
            Check("kov_Ostrin_GetMode", OstrinNative.kov_Ostrin_GetMode(Slot, axis, out mode));
            return (EncoderMode)mode;
        }

        /// <summary>Sets the axis's XOR bit, which reverses every count, and resets its counter (kov_Ostrin_SetXOR).</summary>
        public void SetXor(int axis, bool on) { Check("kov_Ostrin_SetXOR", OstrinNative.kov_Ostrin_SetXOR(Slot, axis, on ? 1 : 0)); }

        /// <summary>The axis's XOR bit as the module holds it (kov_Ostrin_GetXOR).</summary>
        public bool Xor(int axis)
        {
            int value;
            Check("kov_Ostrin_GetXOR", OstrinNative.kov_Ostrin_GetXOR(Slot, axis, out value));
            return value != 0;
        }

        /// <summary>Resets the axis's counter to 0 (kov_Ostrin_ResetEncoder).</summary>
        public void Reset(int axis) { Check("kov_Ostrin_ResetEncoder", OstrinNative.kov_Ostrin_ResetEncoder(Slot, axis)); }

        /// <summary>The axis's 32-bit counter as the module holds it; cast to int for a signed count (kov_Ostrin_Read32BitEncoder).</summary>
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

        /// <summary>The state of the axis's index line (kov_Ostrin_GetIndex).</summary>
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
        /// <summary>What SetDuty makes of hz and percent (kov_plan_duty).</summary>
        public static TimingPlan Duty(uint hz, uint percent) { return HelpersNative.kov_plan_duty(hz, percent); }
        /// <summary>What SetDutyDeci makes of tenths of a hertz and of a percent (kov_plan_duty_deci).</summary>
        public static TimingPlan DutyDeci(uint tenthsHz, uint tenthsPercent) { return HelpersNative.kov_plan_duty_deci(tenthsHz, tenthsPercent); }
        /// <summary>What SetDutyFloat makes of hz and percent (kov_plan_duty_float).</summary>
        public static TimingPlan DutyFloat(float hz, float percent) { return HelpersNative.kov_plan_duty_float(hz, percent); }
        /// <summary>What SetDutyCount makes of the high and low times (kov_plan_duty_count).</summary>
        public static TimingPlan DutyCount(uint highUs, uint lowUs) { return HelpersNative.kov_plan_duty_count(highUs, lowUs); }
        /// <summary>The name and meaning of status in library (kov_status_text_of).</summary>
        public static StatusText StatusText(Library library, int status) { return HelpersNative.kov_status_text_of((int)library, status); }
        /// <summary>The name of an encoder mode, such as "A/B Phase" (kov_encoder_mode_name).</summary>
        public static string EncoderModeName(int mode) { return Marshal.PtrToStringAnsi(HelpersNative.kov_encoder_mode_name(mode)); }
    }

    /// <summary>An axis's 32-bit counter carried into a 64-bit position.</summary>
    public sealed class PositionTracker
    {
        PositionTrackerState state;

        /// <summary>A tracker starting at position 0 with the axis's current count.</summary>
        public PositionTracker(uint count) { HelpersNative.kov_tracker_start(ref state, count); }
        /// <summary>Takes the axis's next count and returns the 64-bit position; call it at least once every 2^31 counts.</summary>
        public long Update(uint count) { return HelpersNative.kov_tracker_update(ref state, count); }
        /// <summary>The position after the last update.</summary>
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
        /// <summary>Resets the backplane with a PWM module in slot 2 and an encoder module in slot 4.</summary>
        public Simulator() : this(new Dictionary<int, Module> { { 2, Module.Pwm }, { 4, Module.Encoder } }) { }

        /// <summary>Resets the backplane with the modules of layout (slot to module); checkConfig false skips the check of ULVEX_SIM_CONFIG.</summary>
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

        /// <summary>Resets the backplane (ulvex_sim_reset).</summary>
        public void Dispose() { SimNative.ulvex_sim_reset(); }

        static void Check(string function, int result, string what)
        {
            if (result != 0)
                throw new SimulatorException(function, what);
        }

        /// <summary>Resets the backplane: no modules, time 0, empty trace (ulvex_sim_reset).</summary>
        public void Reset() { SimNative.ulvex_sim_reset(); }

        /// <summary>Keeps the backplane in a session file between processes;
        /// only before anything uses the backplane (a new Simulator resets it,
        /// so read a session's state through SimNative or the drivers).</summary>
        public static void UseSession(string path, bool fresh)
        {
            Check("ulvex_sim_session_use", SimNative.ulvex_sim_session_use(path, fresh ? 1 : 0), "the backplane is in use already (or the path is empty)");
        }

        /// <summary>Writes the session file now (ulvex_sim_session_save).</summary>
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
        /// <summary>Applies a configuration: settings or the path of a file, as ULVEX_SIM_CONFIG takes them (ulvex_sim_load_config).</summary>
        public void LoadConfig(string source) { Check("ulvex_sim_load_config", SimNative.ulvex_sim_load_config(source), "the configuration was refused (each fault is reported on standard error)"); }
        /// <summary>Puts module into slot, or empties it with Module.Empty (ulvex_sim_place_module).</summary>
        public void Place(int slot, Module module) { Check("ulvex_sim_place_module", SimNative.ulvex_sim_place_module(slot, (int)module), "slot or module out of range"); }

        /// <summary>What slot holds (ulvex_sim_module_at).</summary>
        public Module ModuleAt(int slot)
        {
            int module = SimNative.ulvex_sim_module_at(slot);
            if (module < 0)
                throw new SimulatorException("ulvex_sim_module_at", "slot out of range");
            return (Module)module;
        }

        /// <summary>The firmware version the module in slot reports (ulvex_sim_set_firmware_version).</summary>
        public void SetFirmware(int slot, byte version) { Check("ulvex_sim_set_firmware_version", SimNative.ulvex_sim_set_firmware_version(slot, version), "no module in the slot"); }
        /// <summary>What the SDK's slot-limit query answers, 7 after a reset (ulvex_sim_set_slot_limit).</summary>
        public void SetSlotLimit(int limit) { SimNative.ulvex_sim_set_slot_limit(limit); }
        /// <summary>Advances virtual time by us microseconds (ulvex_sim_advance).</summary>
        public void Advance(ulong us) { SimNative.ulvex_sim_advance(us); }

        /// <summary>Advances virtual time to us microseconds.</summary>
        public void AdvanceTo(ulong us)
        {
            if (us < Now)
                throw new ArgumentOutOfRangeException("us", "lies before the current virtual time");
            Advance(us - Now);
        }

        /// <summary>Virtual time in microseconds (ulvex_sim_now).</summary>
        public ulong Now { get { return SimNative.ulvex_sim_now(); } }

        /// <summary>Sets what a read of register reg of slot returns (ulvex_sim_set_register).</summary>
        public void SetRegister(int slot, uint reg, uint value) { Check("ulvex_sim_set_register", SimNative.ulvex_sim_set_register(slot, reg, value), "slot or register out of range"); }
        /// <summary>Queues values for the next reads of register reg of slot, one each; a register queues at most 4096 (ulvex_sim_queue_reads).</summary>
        public void QueueReads(int slot, uint reg, params uint[] values) { Check("ulvex_sim_queue_reads", SimNative.ulvex_sim_queue_reads(slot, reg, values, (UIntPtr)values.Length), "slot or register out of range, or more than 4096 reads queued for it"); }
        /// <summary>Drops the fixed value and the queued reads of register reg (ulvex_sim_clear_register).</summary>
        public void ClearRegister(int slot, uint reg) { Check("ulvex_sim_clear_register", SimNative.ulvex_sim_clear_register(slot, reg), "slot or register out of range"); }

        /// <summary>The PWM module's 8 digital inputs, input n in bit n (ulvex_sim_pwm_set_inputs).</summary>
        public void SetInputs(int slot, byte lines) { Check("ulvex_sim_pwm_set_inputs", SimNative.ulvex_sim_pwm_set_inputs(slot, lines), "no PWM module in the slot"); }
        /// <summary>The level, 0 or 1, of the PWM module's hardware trigger input (ulvex_sim_pwm_set_trigger).</summary>
        public void SetTrigger(int slot, byte level) { Check("ulvex_sim_pwm_set_trigger", SimNative.ulvex_sim_pwm_set_trigger(slot, level), "no PWM module in the slot, or a level not 0 or 1"); }

        /// <summary>Raises the trigger input, advances widthUs microseconds and lowers it.</summary>
        public void TriggerPulse(int slot, ulong widthUs)
        {
            SetTrigger(slot, 1);
            Advance(widthUs);
            SetTrigger(slot, 0);
        }

        /// <summary>The level, 0 or 1, of a PWM channel's output now (ulvex_sim_pwm_output).</summary>
        public int Output(int slot, int channel)
        {
            int level = SimNative.ulvex_sim_pwm_output(slot, channel);
            if (level < 0)
                throw new SimulatorException("ulvex_sim_pwm_output", "no PWM module in the slot, or channel out of range");
            return level;
        }

        /// <summary>Makes the next count read-backs of the channel selection return 0; -1 fails every one until called again with 0 (ulvex_sim_pwm_fail_select).</summary>
        public void FailSelect(int slot, int count) { Check("ulvex_sim_pwm_fail_select", SimNative.ulvex_sim_pwm_fail_select(slot, count), "no PWM module in the slot, or count out of range"); }

        /// <summary>What a count register pair holding 0 lasts:
        /// Constants.SimZeroPairEmpty (0 us, the default) or SimZeroPairFull.</summary>
        public void SetZeroPair(int slot, int reading) { Check("ulvex_sim_pwm_set_zero_pair", SimNative.ulvex_sim_pwm_set_zero_pair(slot, reading), "no PWM module in the slot, or a reading not 0 or 1"); }

        /// <summary>What reached channel of the PWM module in slot (ulvex_sim_pwm_get_channel).</summary>
        public SimPwmChannel PwmChannel(int slot, int channel)
        {
            SimPwmChannel state;
            Check("ulvex_sim_pwm_get_channel", SimNative.ulvex_sim_pwm_get_channel(slot, channel, out state), "no PWM module in the slot, or channel out of range");
            return state;
        }

        /// <summary>The selection and the sync and trigger masks of the PWM module in slot (ulvex_sim_pwm_get_masks).</summary>
        public SimPwmMasks PwmMasks(int slot)
        {
            SimPwmMasks masks;
            Check("ulvex_sim_pwm_get_masks", SimNative.ulvex_sim_pwm_get_masks(slot, out masks), "no PWM module in the slot");
            return masks;
        }

        const string AxisFault = "no encoder module in the slot, or axis or value out of range";
        /// <summary>Sets an axis's counter (ulvex_sim_encoder_set_counter).</summary>
        public void SetCounter(int slot, int axis, uint count) { Check("ulvex_sim_encoder_set_counter", SimNative.ulvex_sim_encoder_set_counter(slot, axis, count), AxisFault); }

        /// <summary>An axis's counter as the module holds it (ulvex_sim_encoder_get_counter).</summary>
        public uint Counter(int slot, int axis)
        {
            uint count;
            Check("ulvex_sim_encoder_get_counter", SimNative.ulvex_sim_encoder_get_counter(slot, axis, out count), AxisFault);
            return count;
        }

        /// <summary>Drives an axis's input lines, Constants.SimEncoderLine* bits ORed together (ulvex_sim_encoder_set_lines).</summary>
        public void SetLines(int slot, int axis, byte lines) { Check("ulvex_sim_encoder_set_lines", SimNative.ulvex_sim_encoder_set_lines(slot, axis, lines), AxisFault); }
        /// <summary>Drives an axis's index line to level 0 or 1 (ulvex_sim_encoder_set_index).</summary>
        public void SetIndex(int slot, int axis, int level) { Check("ulvex_sim_encoder_set_index", SimNative.ulvex_sim_encoder_set_index(slot, axis, level), AxisFault); }
        /// <summary>Turns an axis by steps (negative: backwards) at stepsPerSecond as virtual time advances (ulvex_sim_encoder_move).</summary>
        public void Move(int slot, int axis, int steps, uint stepsPerSecond) { Check("ulvex_sim_encoder_move", SimNative.ulvex_sim_encoder_move(slot, axis, steps, stepsPerSecond), AxisFault); }
        /// <summary>Holds the lines of mask at levels, whatever the motion (ulvex_sim_encoder_stick_lines).</summary>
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

        /// <summary>Empties the trace (ulvex_sim_trace_clear).</summary>
        public void TraceClear() { SimNative.ulvex_sim_trace_clear(); }
        /// <summary>How many entries the trace keeps (ulvex_sim_trace_set_capacity).</summary>
        public void TraceSetCapacity(ulong capacity) { SimNative.ulvex_sim_trace_set_capacity((UIntPtr)capacity); }
        /// <summary>How many entries the trace dropped for room (ulvex_sim_trace_dropped).</summary>
        public ulong TraceDropped() { return SimNative.ulvex_sim_trace_dropped(); }
        /// <summary>Starts or stops recording port accesses (ulvex_sim_trace_enable).</summary>
        public void TraceEnable(bool on) { SimNative.ulvex_sim_trace_enable(on ? 1 : 0); }

        /// <summary>The trace's settings and fill (ulvex_sim_trace_get_settings).</summary>
        public SimTraceSettings TraceSettings()
        {
            SimTraceSettings settings;
            SimNative.ulvex_sim_trace_get_settings(out settings);
            return settings;
        }
        /// <summary>Writes the trace in words to path (ulvex_sim_trace_write).</summary>
        public void TraceWrite(string path) { Check("ulvex_sim_trace_write", SimNative.ulvex_sim_trace_write(path), "cannot write " + path); }

        /// <summary>Writes every output, input and count to the VCD file path from now on (ulvex_sim_vcd_open).</summary>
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
        /// <summary>Stops the record of value changes; what it holds stays readable (ulvex_sim_record_stop).</summary>
        public void RecordStop() { SimNative.ulvex_sim_record_stop(); }

        /// <summary>The state of the record of value changes (ulvex_sim_record_get_info).</summary>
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
