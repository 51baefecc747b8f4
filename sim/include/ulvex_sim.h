/*
 * Simulated backplane: a stand-in for the controller platform's SDK.
 *
 * Built as libUlvexSDK.so / UlvexSDK.dll, it provides the SDK's port entries
 * (_kov_inp, _kov_outp and the slot-limit query) so the driver libraries run
 * unchanged on a PC, plus this control API to lay out the backplane, script
 * register reads, inject faults and read back every port access in order.
 *
 * Backplane model:
 *  - 8 slots, 0 to 7; slot s owns ULVEX_SIM_SLOT_SPAN (0x800) addresses
 *    from ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN*s (0x2000 + 0x800*s),
 *    register r of it at that address + r.
 *  - A slot holds nothing, a PWM module or an encoder module. An empty slot,
 *    and any address outside the slots, reads 0xFF and ignores writes.
 *  - A PWM module reads 0x64 in register 0, its firmware version in
 *    register 6, its digital inputs (inverted) in register 1, and in
 *    register 5 the last mask written to register 7. Registers 2, 3 and 4
 *    (sync group, trigger modes 1 and 2) keep the byte last written and read
 *    it back; they start at 0. A write to register 6 counts as a sync start,
 *    one to register 5 as a sync stop. Writes to registers 8 to 15 reach the
 *    channel that register 7 selects, and only while it holds exactly one
 *    channel bit (0x01 for channel 0 up to 0x80 for channel 7); otherwise
 *    they are dropped. Each channel latches its counts (8/9 high, 10/11 low,
 *    12/13 burst, low byte first), its configuration byte (14) and counts
 *    the writes to its start register (15). Registers 8 to 15 read 0xFF.
 *  - Each PWM channel drives an output over virtual time: high for
 *    highCount * 2^prescaler us, then low for lowCount * 2^prescaler us,
 *    over and over (count mode 0), or for burstCount periods and then low
 *    (count mode 1). A start begins a new period at once: a write to the
 *    channel's register 15, a sync start (register 6, every channel in the
 *    sync group in the same microsecond) or an edge of the trigger input
 *    (ulvex_sim_pwm_set_trigger) for the channels armed for it; a start
 *    acts only on a channel whose configuration has the enable bit set.
 *    A configuration write with the enable bit clear, a sync stop (register
 *    5, the sync group) and a write to register 0 (Init, every channel)
 *    stop a channel and hold its output low until its next start. A
 *    running channel takes new counts and prescaler at its next period; a
 *    count register pair holding 0 lasts 0 us. docs/simulator.md has
 *    the complete rules.
 *  - An encoder module reads 0x32 in register 0 and its firmware version in
 *    register 16.
 *  - The slot-limit query answers 7 until told otherwise.
 *  - Before its first use the backplane is set up from ULVEX_SIM_CONFIG, or
 *    by default with a PWM module in slot 2 and an encoder module in slot 4
 *    (see Configuration).
 *
 * Scripted reads take precedence over the module: per register, first the
 * queued values (one consumed per read), then a fixed value, then the model.
 *
 * Every port access is traced (unless tracing is switched off); the trace
 * keeps the most recent ULVEX_SIM_TRACE_DEFAULT_CAPACITY entries unless told
 * otherwise, so memory stays bounded over long runs (16 bytes an entry: at
 * most 16 MiB by default).
 *
 * Threads: any thread may call any function here and the port entries, at
 * any time. Each call runs whole, as one step that no call on another thread
 * splits: a port access, its trace entry and the lines it adds to the trace
 * and waveform files, a control call's change or read-out. Calls from
 * several threads run one at a time, so several calls in a row are not one
 * unit: a program that needs, say, a layout and a trace read to match makes
 * sure no other thread drives the backplane in between. Each process has a
 * backplane of its own.
 *
 * Results: functions returning int return 0 on success and -1 for an
 * argument out of range (changing nothing). Functions returning void take
 * every value of their arguments and cannot be refused:
 * ulvex_sim_set_slot_limit keeps any limit, ulvex_sim_advance stops at
 * ULVEX_SIM_CLOCK_END, ulvex_sim_trace_set_capacity keeps at least 1 entry
 * and ulvex_sim_trace_enable takes any value but 0 as on. A file write that
 * fails on the way (ulvex_sim_vcd_close, ulvex_sim_reset) is never lost:
 * ulvex_sim_output_state reports it. Functions returning a count or a value
 * say at each what they answer.
 */
#ifndef ULVEX_SIM_H
#define ULVEX_SIM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ULVEX_SIM_CALL __cdecl
#if defined(ULVEX_SIM_BUILD)
#define ULVEX_SIM_API
#else
#define ULVEX_SIM_API __declspec(dllimport)
#endif
#else
#define ULVEX_SIM_CALL
#define ULVEX_SIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ULVEX_SIM_SLOT_COUNT 8
/* Register r of slot s lies at ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN * s
 * + r, r from 0 to ULVEX_SIM_SLOT_SPAN - 1. */
#define ULVEX_SIM_SLOT_BASE 0x2000u
#define ULVEX_SIM_SLOT_SPAN 0x800u
#define ULVEX_SIM_TRACE_DEFAULT_CAPACITY 1048576u

/* What a slot holds. */
enum ulvex_sim_module { ULVEX_SIM_EMPTY = 0, ULVEX_SIM_PWM = 1, ULVEX_SIM_ENCODER = 2 };
/* A PWM module's output channels (and digital inputs), 0 to 7. */
#define ULVEX_SIM_PWM_CHANNEL_COUNT 8
/* What each module reads in its register 0, its identity. */
#define ULVEX_SIM_PWM_MODULE_ID 0x64u
#define ULVEX_SIM_ENCODER_MODULE_ID 0x32u

/* What one traced port access was. */
enum ulvex_sim_access_kind {
    ULVEX_SIM_READ = 0,      /* _kov_inp: value is what the read returned */
    ULVEX_SIM_WRITE = 1,     /* _kov_outp: value is what the caller passed, all 32 bits */
    ULVEX_SIM_SLOT_LIMIT = 2 /* slot-limit query: value is its result; address 0 */
};

typedef struct ulvex_sim_access {
    int32_t kind; /* enum ulvex_sim_access_kind */
    uint32_t address;
    uint32_t value;
} ulvex_sim_access;

/* Empties every slot, drops all scripted reads and faults, sets the slot
 * limit to 7, clears the trace and switches tracing on, closes the waveform
 * and trace files and sets the clock back to 0. The layout of the first use
 * (see Configuration) goes too, and so does a faulty configuration pending
 * from it; ulvex_sim_load_config(NULL) brings it back. */
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_reset(void);

/* Puts a fresh module (enum ulvex_sim_module) into slot, replacing what was
 * there, with its scripted reads and faults. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_place_module(int32_t slot, int32_t module);

/* What slot holds (enum ulvex_sim_module), or -1 for a slot out of range. */
ULVEX_SIM_API int32_t ULVEX_SIM_CALL ulvex_sim_module_at(int32_t slot);

/* The firmware version byte the module in slot reports (default 1). */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_set_firmware_version(int32_t slot, uint8_t version);

/* Register reg (0 to 0x7FF) of slot reads value, all 32 bits of it, until cleared. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_set_register(int32_t slot, uint32_t reg, uint32_t value);

/* The next count reads of register reg of slot return values[0..count-1] in
 * order. A register queues at most ULVEX_SIM_QUEUED_READS_MAX reads: -1, and
 * nothing queued, for more. */
#define ULVEX_SIM_QUEUED_READS_MAX 4096
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_queue_reads(int32_t slot, uint32_t reg,
                                                       const uint32_t *values, size_t count);

/* Drops the fixed value and queued reads of one register. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_clear_register(int32_t slot, uint32_t reg);

/* The value the slot-limit query answers. */
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_set_slot_limit(int32_t limit);

/* ---- Virtual time and waveforms ---- */

/* The backplane's clock counts microseconds from 0 (at load and after
 * ulvex_sim_reset) and moves only here: the modules make every change that
 * falls due, in time order, so runs are exact and repeatable. The waveform
 * file and the record take a signal's value at the end of each instant (a
 * pulse begun and ended at one microsecond, in one call or several, is not
 * in them); an instant's changes go in when the clock moves on, or the file
 * closes, or recording stops. */
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_advance(uint64_t microseconds);
/* The clock's last microsecond: an advance past it stops there. */
#define ULVEX_SIM_CLOCK_END UINT64_C(0xFFFFFFFFFFFFFFFE)
ULVEX_SIM_API uint64_t ULVEX_SIM_CALL ulvex_sim_now(void);

/* Starts a VCD (IEEE 1364 value change dump) file at path with every signal
 * of the modules placed so far (place modules first), timescale 1 us, and
 * their values at the end of this instant; every later change goes into it
 * until ulvex_sim_vcd_close or ulvex_sim_reset.
 * An open file is closed first. -1 if the file cannot be written, or is
 * the trace file (ulvex_sim_output_state then says why, when it was the
 * writing). */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_vcd_open(const char *path);
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_vcd_close(void);

/* ---- Output files ----
 *
 * The trace file (see Configuration) holds every access up to the last one
 * made, and the waveform file every change of the instants the clock has
 * left, even when the program ends abnormally (abort, a crash, a kill, at
 * any moment): a regular file is written through a mapping of it that the
 * system writes out whatever becomes of the process. After an abnormal end
 * everything before the file's first zero byte (NUL) is whole lines; the
 * zeros run on to the end of the last mapped window (4 MiB and 64 KiB),
 * and readers stop at the first. A pipe or a device is written through a
 * 64 KiB buffer, lost at an abnormal end.
 *
 * A write that fails (a full disk) is never lost: ulvex_sim_output_state
 * tells it, and a failure the program was not told of is printed on stderr
 * when the file is closed (ulvex_sim_vcd_close, ulvex_sim_reset,
 * ulvex_sim_load_config, or the end of the program). */

#define ULVEX_SIM_OUTPUT_VCD_FAILED 1
#define ULVEX_SIM_OUTPUT_TRACE_FAILED 2

/* Which outputs have failed, ULVEX_SIM_OUTPUT_* ORed together (0: none):
 * the waveform file since it was last opened (also a failed
 * ulvex_sim_vcd_open; until the next one or ulvex_sim_reset), the trace file
 * while it is open. Buffered bytes are handed to the system first, so the
 * answer is current. With buffer, the failures in words, one a line, like
 * snprintf ("writing the waveform file run.vcd failed: No space left on
 * device"); buffer may be null. */
ULVEX_SIM_API int32_t ULVEX_SIM_CALL ulvex_sim_output_state(char *buffer, size_t size);

/* ---- PWM module ---- */

/* PWM module: the state of the 8 digital input lines, line n in bit n
 * (1 = on). Register 1 reads their complement, as the hardware does.
 *
 * Waveform signals of a PWM module in slot n, in scope slot<n>_pwm:
 * out0 to out7 (channel outputs), di0 to di7 (input lines, 1 = on) and
 * trigger (the trigger input), each 1 bit. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_pwm_set_inputs(int32_t slot, uint8_t lines);
/* PWM module: the input lines as last set (line n in bit n, 0 to 255); -1
 * when slot holds no PWM module. Touches no register, so a tool can change
 * one line and keep the others. */
ULVEX_SIM_API int32_t ULVEX_SIM_CALL ulvex_sim_pwm_get_inputs(int32_t slot);

/* PWM module: the level (0 or 1) of its trigger input line. Channels armed
 * in trigger mode 1 (register 3) start on a rising edge, those armed in mode
 * 2 (register 4) on a falling edge; setting the level it has changes
 * nothing. The line is low when the module is placed. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_pwm_set_trigger(int32_t slot, uint8_t level);

/* PWM module: the output level of channel (0 to 7) now, 0 or 1; -1 when
 * slot holds no PWM module or channel is out of range. */
ULVEX_SIM_API int32_t ULVEX_SIM_CALL ulvex_sim_pwm_output(int32_t slot, int32_t channel);

/* PWM module: what a high or low count register pair holding 0 lasts. The
 * driver writes 0 both for a count of 0 (a duty of 0 % or 100 %) and for a
 * prescaled count of 65,536 (a time of 65,536 * 2^prescaler us, such as the
 * longest, 8,388,608 us); the register map leaves the reading open.
 * ULVEX_SIM_ZERO_PAIR_EMPTY, the default: 0 us, the phase left out (0 % and
 * 100 % hold the output steady). ULVEX_SIM_ZERO_PAIR_FULL: 65,536 counts.
 * The burst count pair keeps its rule: 0 is no pulse. Applies from each
 * channel's next period; a placed module starts with the default. */
#define ULVEX_SIM_ZERO_PAIR_EMPTY 0
#define ULVEX_SIM_ZERO_PAIR_FULL 1
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_pwm_set_zero_pair(int32_t slot, int32_t reading);

/* PWM module: the next count reads of the channel-select read-back
 * (register 5) return 0 instead of the selection; count -1 fails every
 * read-back until this is called again with 0. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_pwm_fail_select(int32_t slot, int32_t count);

/* What a PWM channel has latched from registers 8 to 15. */
typedef struct ulvex_sim_pwm_channel {
    uint16_t high_count;  /* registers 8 (bits 0-7) and 9 (bits 8-15) */
    uint16_t low_count;   /* registers 10 and 11 */
    uint16_t burst_count; /* registers 12 and 13 */
    uint8_t config;       /* register 14 as written */
    uint8_t prescaler;    /* config bits 0-2: one count lasts 2^prescaler microseconds */
    uint8_t enable;       /* config bit 3 */
    uint8_t count_mode;   /* config bit 4: 0 continuous, 1 burst */
    uint32_t starts;      /* writes to register 15 */
} ulvex_sim_pwm_channel;

/* What a PWM module holds outside its channels. */
typedef struct ulvex_sim_pwm_masks {
    uint8_t selection;     /* register 7 as last written */
    uint8_t sync_mask;     /* register 2: channel n in the sync group in bit n */
    uint8_t trigger1_mask; /* register 3: channels armed in hardware-trigger mode 1 */
    uint8_t trigger2_mask; /* register 4: channels armed in hardware-trigger mode 2 */
    uint32_t sync_starts;  /* writes to register 6 */
    uint32_t sync_stops;   /* writes to register 5 */
} ulvex_sim_pwm_masks;

/* PWM module: copies what channel (0 to 7) of the module in slot has
 * latched to *out. A fresh module's channels hold all zeros. -1 when slot
 * holds no PWM module, channel is out of range or out is null. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_pwm_get_channel(int32_t slot, int32_t channel,
                                                           ulvex_sim_pwm_channel *out);

/* PWM module: copies the selection, the three mask registers and the sync
 * start/stop counts of the module in slot to *out. -1 when slot holds no
 * PWM module or out is null. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_pwm_get_masks(int32_t slot, ulvex_sim_pwm_masks *out);

/* ---- Encoder module ----
 *
 * The 3-axis encoder counter module. Axis n (0 to 2) owns registers 5n+1 to
 * 5n+5 of its slot:
 *  - 5n+1 reads the axis's control and status byte: bits 0 to 2 as last
 *    written (bit 0 the XOR bit, bits 1-2 the counting mode), bits 3, 4 and 5
 *    the states of the axis's first input, second input and index lines,
 *    bits 6-7 zero. A write keeps bits 0 to 2 of the value and resets the
 *    axis's counter to 0, whatever the value.
 *  - A write to 5n+2 (the driver writes 0) copies the axis's counter into its
 *    latch; 5n+2, 5n+3, 5n+4 and 5n+5 read the latch's bits 0-7, 8-15, 16-23
 *    and 24-31. The latch holds 0 until the first such write.
 *  - Writes to 5n+3 to 5n+5 are ignored. Register 15 (axis 2's bits 24-31)
 *    is also the one the driver's Init tests and writes back: it reads 0 until
 *    axis 2 latches a count of 0x01000000 or more, so Init takes its short
 *    path; script register 15's reads to drive the other one.
 * Counters, line states and configuration start at 0 when the module is
 * placed.
 *
 * Counting. Each change of the lines an axis sees counts by its mode (bits
 * 1-2 of its control byte), and the XOR bit (bit 0) reverses every count:
 *  - Stop (0): nothing counts.
 *  - CW/CCW (1): a rising edge of the first line counts up, one of the second
 *    line down.
 *  - Pulse/Dir (2): a rising edge of the first line counts up while the
 *    second line is 0, down while it is 1 (its level after the change).
 *  - A/B phase (3): four-fold: every edge of A (first line) or B (second
 *    line) counts, up when A leads B (A,B = 00, 10, 11, 01, 00), down the
 *    other way; both lines changing at once count nothing.
 * The counter wraps modulo 2^32. The index line counts nothing.
 *
 * Motion. ulvex_sim_encoder_move drives the lines over virtual time as an
 * encoder turning by a number of steps would, in the signal form of the
 * axis's mode when the move starts: one step is one A/B state change (one
 * edge) in A/B phase and in Stop, one full pulse (rising, then falling edge)
 * in CW/CCW (on the first line up, on the second down) and in Pulse/Dir (on
 * the first line, the second line set to the direction at the start). So a
 * step counts one in its mode: +1000 steps then -250 in A/B phase read back
 * 750, or 2^32 - 750 with the XOR bit set.
 *
 * Waveforms: the scope slot<N>_encoder holds, for each axis n, the lines as
 * the module sees them, axis<n>_first, axis<n>_second and axis<n>_index
 * (1 bit), and its counter axis<n>_count (32 bits).
 */

#define ULVEX_SIM_ENCODER_AXIS_COUNT 3

/* Input lines of an axis, for ulvex_sim_encoder_set_lines. */
#define ULVEX_SIM_ENCODER_LINE_FIRST 0x01u
#define ULVEX_SIM_ENCODER_LINE_SECOND 0x02u
#define ULVEX_SIM_ENCODER_LINE_INDEX 0x04u

/* The highest rate of ulvex_sim_encoder_move, in steps per second: every
 * edge then falls on a microsecond of its own. */
#define ULVEX_SIM_ENCODER_MAX_RATE 500000u

/* Encoder module: sets the counter of axis (0 to 2). The latch keeps what it
 * holds until the next write to register 5*axis+2. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_encoder_set_counter(int32_t slot, int32_t axis,
                                                               uint32_t count);

/* Encoder module: *count receives the counter of axis as it is now (not the
 * latch). */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_encoder_get_counter(int32_t slot, int32_t axis,
                                                               uint32_t *count);

/* Encoder module: drives the input lines of axis to lines,
 * ULVEX_SIM_ENCODER_LINE_* ORed together (a set bit is a line at 1); any
 * other bit is refused. The change counts by the axis's mode, as one edge
 * (or two at once) of the lines. A move still running carries on from the
 * levels set. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_encoder_set_lines(int32_t slot, int32_t axis,
                                                             uint8_t lines);

/* Encoder module: drives the index line of axis to level (0 or 1), leaving
 * the other two lines as they are. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_encoder_set_index(int32_t slot, int32_t axis,
                                                             int32_t level);

/* Encoder module: moves axis by steps (negative: the other way) at
 * steps_per_second (1 to ULVEX_SIM_ENCODER_MAX_RATE) from now on, replacing
 * what is left of a move still running; steps 0 stops the axis where it is.
 * Step k of the move is complete ceil(k * 10^6 / steps_per_second) us after
 * the start, in ulvex_sim_advance; the lines change then, and not before.
 * The index line is left alone. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_encoder_move(int32_t slot, int32_t axis, int32_t steps,
                                                        uint32_t steps_per_second);

/* Encoder module, fault: the lines of axis in mask (ULVEX_SIM_ENCODER_LINE_*)
 * are stuck at their bits in levels (which has no other bits), whatever
 * drives them; the module sees, counts and reports those levels. Each call
 * replaces the last; mask 0 frees every line. Sticking or freeing a line is
 * a change the axis counts, as on the wire. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_encoder_stick_lines(int32_t slot, int32_t axis,
                                                               uint8_t mask, uint8_t levels);

/* ---- Trace ---- */

/* The trace of port accesses, oldest first. While other threads make
 * accesses, index 0 moves on as the ring wraps between two calls: read with
 * ulvex_sim_trace_read then. */
ULVEX_SIM_API size_t ULVEX_SIM_CALL ulvex_sim_trace_size(void);
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_trace_get(size_t index, ulvex_sim_access *out);
/* Reading the trace as it grows. Every access recorded gets the next
 * number, from 0 at load; numbers carry on across clears and resets. Copies,
 * at one instant, the entries the trace keeps numbered *cursor and on,
 * oldest first, at most capacity of them, to out, and returns how many. Sets
 * *missed (unless missed is null) to how many entries numbered from *cursor
 * on the trace no longer keeps (dropped from the ring or cleared), and moves
 * *cursor past the missed and copied entries: calling again with the same
 * cursor reads on with none twice and none skipped unseen. A cursor beyond
 * the newest entry counts as the next number to come, so UINT64_MAX reads
 * from now on. 0 (changing nothing) when cursor is null, or out is null with
 * capacity above 0. */
ULVEX_SIM_API size_t ULVEX_SIM_CALL ulvex_sim_trace_read(uint64_t *cursor, ulvex_sim_access *out,
                                                         size_t capacity, uint64_t *missed);
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_trace_clear(void);
/* How many entries the trace keeps (at least 1); older ones are dropped. */
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_trace_set_capacity(size_t capacity);
/* How many entries were dropped since the last clear. */
ULVEX_SIM_API uint64_t ULVEX_SIM_CALL ulvex_sim_trace_dropped(void);
/* on 0: port accesses are no longer recorded (what is kept stays); any
 * other value: recorded again. On at load and after ulvex_sim_reset. */
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_trace_enable(int32_t on);
/* How the trace is set now. */
typedef struct ulvex_sim_trace_settings {
    size_t capacity;  /* entries kept at most (ulvex_sim_trace_set_capacity) */
    int32_t enabled;  /* 1 while accesses are recorded (ulvex_sim_trace_enable) */
    size_t size;      /* entries kept now */
    uint64_t dropped; /* entries dropped since the last clear */
} ulvex_sim_trace_settings;
/* Copies the trace's settings to *out; -1 when out is null. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_trace_get_settings(ulvex_sim_trace_settings *out);

/* Trace entry index in words: slot, module (the one the slot held at the
 * time), R or W, register and its fields, e.g.
 *   "slot 2 PWM W r14 config: prescaler 4, enable 1, mode burst"
 *   "slot 4 encoder R r1 axis 0 status: mode CW/CCW, XOR 0, first 1, second 0, index 0"
 *   "slot limit query: 7"
 * Like snprintf: writes at most size - 1 characters and a NUL to buffer
 * (nothing when size is 0) and returns the length of the whole text, so a
 * result >= size means it was cut short. An index out of range gives "" and
 * 0. */
ULVEX_SIM_API size_t ULVEX_SIM_CALL ulvex_sim_trace_format(size_t index, char *buffer, size_t size);
/* Writes every entry the trace keeps, oldest first, in the words of
 * ulvex_sim_trace_format, one line each, to a new file at path. -1 when the
 * file cannot be written, or is the open waveform or trace file. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_trace_write(const char *path);

/* ---- Trace files read back ----
 *
 * A trace file is the simulator's own (the `trace` setting) or a trace
 * proxy's, recorded in front of the controller's SDK (docs/field-trace.md).
 * The modules are named from the trace itself: a read of a slot's
 * identification register names what sits there, and the slot's first such
 * read names it for the accesses before. */

/* Receives one line of text (no newline, size bytes, NUL after them). */
typedef void(ULVEX_SIM_CALL *ulvex_sim_line_sink)(void *context, const char *line, size_t size);

/* Hands every access of the trace file at path to sink, in sequence order,
 * one line each: in words as ulvex_sim_trace_format gives them, after the
 * time (and a proxy's sequence number and thread), or with json 1 as one
 * JSON object (time_us, op, seq, thread, address, value or result, slot,
 * module, register, answer, text). sink must not call the control API.
 * Returns how many; -1 when the file cannot be read or is no trace, with the
 * reason in error (like snprintf). */
ULVEX_SIM_API int64_t ULVEX_SIM_CALL ulvex_sim_trace_file_decode(const char *path, int32_t json,
                                                                 ulvex_sim_line_sink sink,
                                                                 void *context, char *error,
                                                                 size_t error_size);

typedef struct ulvex_sim_replay_report {
    uint64_t records;     /* accesses made again */
    uint64_t compared;    /* reads (and slot-limit queries) compared with the model */
    uint64_t differences; /* of them, those the model answered otherwise */
    uint64_t cut_short;   /* a proxy's places without a whole record (a kill) */
    uint64_t start_us;    /* the clock when the first access was made again */
    int32_t modules[8];   /* enum ulvex_sim_module placed in each slot */
    /* The first difference, when there is one: */
    uint64_t first_time_us;  /* its time in the trace */
    uint64_t first_sequence; /* its sequence number (or line's place) */
    uint32_t first_address;
    uint32_t first_recorded; /* what the trace says it answered */
    uint32_t first_model;    /* what the model answered */
} ulvex_sim_replay_report;

/* Replays the trace file at path: places in each slot the module the trace
 * named (with the firmware version its first firmware read answered; slots
 * it names nothing in are emptied), sets the slot limit its first query
 * answered, opens the waveform file vcd_path once they are placed (null:
 * none), and then makes every access again, a write with the value
 * recorded, at its recorded time (the first one at the current time,
 * virtual time advanced between them). A read is compared with what the
 * trace recorded where the model alone determines it (identification,
 * firmware, settings kept as written: the PWM module's registers 0 and 2 to
 * 6, the encoder's 0 and 16 and the mode and XOR bits of its axis control
 * bytes); reads of the outside world (inputs, lines, counts) are not.
 * Fills *out and returns 0; -1 with the reason in error (like snprintf),
 * changing nothing, when the file cannot be read or is no trace, out is
 * null, or the waveform cannot be opened. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_trace_replay(const char *path, const char *vcd_path,
                                                        ulvex_sim_replay_report *out, char *error,
                                                        size_t error_size);

/* ---- Recording ----
 *
 * A record of the value changes of every module signal (the PWM outputs,
 * digital inputs and trigger, the encoder lines and counters), exact to the
 * microsecond and in the order they were made, one value a signal an
 * instant: a pulse that starts and ends in the same microsecond makes no
 * entry, and an instant's changes are there once the clock has moved on
 * (or recording stopped). Entries are numbered from 0
 * at each start; the record keeps the newest `capacity` of them and counts
 * the older ones it dropped, so memory stays bounded however long it runs
 * (40 bytes an entry). Readers read by sequence number without taking
 * entries away, so several of them can follow one record. */

/* Which signal of a module an entry is about; index says which one. */
enum ulvex_sim_signal {
    ULVEX_SIM_SIGNAL_PWM_OUTPUT = 0,     /* index: channel 0 to 7 */
    ULVEX_SIM_SIGNAL_PWM_INPUT = 1,      /* index: digital input 0 to 7, 1 = on */
    ULVEX_SIM_SIGNAL_PWM_TRIGGER = 2,    /* index 0 */
    ULVEX_SIM_SIGNAL_ENCODER_FIRST = 3,  /* index: axis 0 to 2, as the module sees it */
    ULVEX_SIM_SIGNAL_ENCODER_SECOND = 4, /* index: axis */
    ULVEX_SIM_SIGNAL_ENCODER_INDEX = 5,  /* index: axis */
    ULVEX_SIM_SIGNAL_ENCODER_COUNT = 6   /* index: axis; value the 32-bit counter */
};

/* Set in flags of an entry that gives a signal's value when the recording
 * started (or when its module was placed during it), not a change. */
#define ULVEX_SIM_CHANGE_INITIAL 0x1u

#define ULVEX_SIM_RECORD_DEFAULT_CAPACITY 65536u
#define ULVEX_SIM_RECORD_MAX_CAPACITY 16777216u

/* One entry of the record. */
typedef struct ulvex_sim_change {
    uint64_t sequence; /* 0 for the first entry after ulvex_sim_record_start */
    uint64_t time;     /* virtual time in microseconds */
    int32_t slot;
    int32_t signal; /* enum ulvex_sim_signal */
    int32_t index;
    uint32_t value;    /* 0 or 1; a counter's 32 bits */
    uint32_t flags;    /* ULVEX_SIM_CHANGE_* */
    uint32_t reserved; /* 0 */
} ulvex_sim_change;

/* Where the record stands. */
typedef struct ulvex_sim_record_info {
    uint64_t start_time; /* ulvex_sim_now() at ulvex_sim_record_start */
    uint64_t first;      /* sequence of the oldest entry kept (= entries dropped) */
    uint64_t next;       /* sequence the next entry will get */
    uint64_t dropped;    /* entries dropped for room since the start */
    uint32_t capacity;   /* entries kept at most */
    int32_t recording;   /* 1 while recording, 0 after ulvex_sim_record_stop */
} ulvex_sim_record_info;

/* Drops what was recorded and starts a new record at ulvex_sim_now(), with
 * room for capacity entries (0: ULVEX_SIM_RECORD_DEFAULT_CAPACITY). Its
 * first entries give the value of every signal of the modules placed, with
 * ULVEX_SIM_CHANGE_INITIAL, in the order the modules were first placed; a
 * module placed while recording adds its signals' values the same way. A
 * signal keeps its last value after its module is taken out. -1 for a
 * capacity above
 * ULVEX_SIM_RECORD_MAX_CAPACITY (changing nothing). Room is taken as the
 * record fills, not at once. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_record_start(size_t capacity);

/* Stops recording; what was recorded stays readable until the next start
 * or ulvex_sim_reset (which stops and empties the record). */
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_record_stop(void);

/* Copies the kept entries from sequence from on, oldest first, into
 * out[0..max-1] and returns how many it copied. A from older than the oldest
 * entry kept starts at the oldest one (the gap in the sequence numbers shows
 * what was lost); a from at or beyond info.next copies nothing. Read on from
 * the last entry's sequence + 1. out may be null only when max is 0. */
ULVEX_SIM_API size_t ULVEX_SIM_CALL ulvex_sim_record_read(uint64_t from, ulvex_sim_change *out,
                                                          size_t max);

/* The sequence of the first kept entry at or after virtual time time (the
 * cursor for "every change since time"), or info.next when there is none. */
ULVEX_SIM_API uint64_t ULVEX_SIM_CALL ulvex_sim_record_seek(uint64_t time);

/* Copies where the record stands to *out; -1 when out is null. Before the
 * first start all of it is 0. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_record_get_info(ulvex_sim_record_info *out);

/* The name a signal has in the waveform file and for readers of the record:
 * its module's scope and its own name, "slot2_pwm.out3", "slot2_pwm.trigger",
 * "slot4_encoder.axis1_count". Writes it with its NUL to name[0..size-1] and
 * returns its length; -1 (writing nothing) when no module placed since the
 * last ulvex_sim_reset had the signal (slot, signal, index as in
 * ulvex_sim_change), or when the name and its NUL do not fit in size. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_signal_name(int32_t slot, int32_t signal, int32_t index,
                                                       char *name, size_t size);

/* ---- Configuration ----
 *
 * A program that only calls the drivers sets the backplane up with the
 * environment variable ULVEX_SIM_CONFIG, read before the first SDK entry or
 * control call is answered. It holds settings separated by ';', or, if it
 * has no '=', the path of a file of settings, one a line, where a line
 * starting with '#' is a comment. Settings change the default layout:
 *   slot<N> = pwm | encoder | enc | empty   what slot N (0 to 7) holds
 *   slot<N>.firmware = <0 to 255>     its firmware version (decimal or 0x..)
 *   slot<N>.zero_pair = 0 | 65536     a PWM module's reading of a count pair
 *                                     holding 0 (ulvex_sim_pwm_set_zero_pair)
 *   slot_limit = <integer>            what the slot-limit query answers
 *   vcd = <path>                      the waveform file, started at once
 *   vcd_counts = vector | bits        each count in the waveform files as one
 *                                     32-bit vector (the default) or as 32
 *                                     one-bit signals <name>_bit0.._bit31
 *   trace = <path>                    a text file of every port access
 * The default layout (no variable, or an empty one): a PWM module in slot 2,
 * an encoder module in slot 4, both with firmware version 1, slot limit 7,
 * no files. A file may hold 64 KiB, a line 1024 characters; docs/simulator.md
 * says which spellings are accepted. The outputs may not be one file, nor
 * the settings file, judged by the files themselves.
 *
 * A faulty configuration (an unknown or repeated setting, a bad value, a
 * file that cannot be read or written) is never replaced by another layout:
 * it stays pending, the backplane empty, and the first port access prints
 * each fault on stderr and ends the program with exit status
 * ULVEX_SIM_CONFIG_EXIT_STATUS. A program that uses this API can ask first
 * (ulvex_sim_config_error) and act on it; ulvex_sim_reset and a
 * configuration that applies (ulvex_sim_load_config) replace it.
 *
 *   session = <path>                  the session file (see Sessions)
 *
 * The trace file has one line per access, as it is made:
 *   <time_us> R <address> <value>     a read and what it returned
 *   <time_us> W <address> <value>     a write and the value passed
 *   <time_us> L <result>              a slot-limit query and its result
 * address and value in hex (see Output files for what an abnormal end
 * leaves).
 */

#define ULVEX_SIM_CONFIG_VARIABLE "ULVEX_SIM_CONFIG"

/* The exit status of a program stopped for a faulty ULVEX_SIM_CONFIG
 * (EX_CONFIG of the BSD exit codes). */
#define ULVEX_SIM_CONFIG_EXIT_STATUS 78

/* The faults of the configuration pending from the first use, one a line
 * without the "ulvex_sim: " of stderr, like snprintf; 0 (and "") when none
 * is pending. buffer may be null to ask for the length. */
ULVEX_SIM_API size_t ULVEX_SIM_CALL ulvex_sim_config_error(char *buffer, size_t size);

/* Resets the backplane (as ulvex_sim_reset does) and sets it up from source,
 * which holds what ULVEX_SIM_CONFIG may hold; NULL reads ULVEX_SIM_CONFIG
 * as it is now, or gives the default layout if it is unset or empty.
 * -1 if source has a fault or names a file that cannot be written (each
 * fault reported on stderr); nothing has changed then, and no file has
 * been created or emptied. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_load_config(const char *source);

/* ---- Sessions ----
 *
 * A session keeps the whole backplane in a file between processes, as the
 * controller keeps a module's registers between programs: the clock, the
 * slot limit, each slot's module with its registers, latched channels,
 * masks, running outputs and burst progress, input and trigger levels, each
 * axis's counter, latch, configuration, driven and stuck lines and move in
 * progress, and the scripted reads and faults. The trace and the waveform
 * and trace files are not kept: each process writes the files its
 * configuration names afresh, from the clock the session left off at.
 *
 * The session file is named by ulvex_sim_session_use before the first use,
 * else by the setting session of ULVEX_SIM_CONFIG. At the first use the
 * process holds it (a second process waits 3 s and then stops, naming the
 * holder) and lays the backplane out as saved; a new file starts from the
 * configured layout. At the process's normal end the state is saved, whole
 * or not at all; after a kill or a crash the file keeps the state saved
 * before, and the next process says so. A file that cannot be read, is of
 * another format version, holds another module in a slot ULVEX_SIM_CONFIG
 * names, or is also the waveform, trace or configuration file stops the
 * program with exit status 78 before anything runs; nothing is made then.
 * The lock file <path>.lock lies beside it. */

/* Before the first SDK entry or control call only: path names the session
 * file (wins over the setting session), NULL runs without one; fresh not 0
 * starts from the configured layout, replacing what the file holds at the
 * end. -1 once the backplane is in use, or for an empty path. */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_session_use(const char *path, int32_t fresh);
/* Saves the session now, as at the end; a state the file holds already is
 * not written again. -1 without a session, or when the file cannot be
 * written (said on stderr; the file keeps what it held). */
ULVEX_SIM_API int ULVEX_SIM_CALL ulvex_sim_session_save(void);

/* Told the faults, one a line, just before the simulator stops the program
 * with ULVEX_SIM_CONFIG_EXIT_STATUS (a session it cannot use, or a faulty
 * configuration at the first port access), so that the program can say so
 * in its own form; the faults still go to stderr and the stop follows
 * whatever the handler does. It must not call the simulator. Set before the
 * first use, or at any time; NULL for none. */
typedef void(ULVEX_SIM_CALL *ulvex_sim_stop_handler)(const char *faults);
ULVEX_SIM_API void ULVEX_SIM_CALL ulvex_sim_on_stop(ulvex_sim_stop_handler handler);

#ifdef __cplusplus
}
#endif

#endif
