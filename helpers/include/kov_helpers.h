/*
 * kov_helpers: application-side helpers for the kov driver libraries.
 *
 * Nothing here touches a module or calls a driver export: the timing
 * planner runs the PWM library's own timing arithmetic, the status texts
 * and mode names are constant data, and the position tracker works on the
 * counts the application has read. Link the static library kov_helpers
 * (libkov_helpers.a, complete in itself) or the shared one (kov_helpers.dll
 * with its import library, libkov_helpers.so); the functions are cdecl, as
 * the drivers' exports. C++17 callers may use kov_helpers.hpp on top of this
 * header.
 *
 * Threads: any thread may call any function, at any time. The library has
 * no state of its own and takes no lock: the planner works from its
 * arguments alone, and the status texts and mode names are constant strings
 * that stay valid for as long as the library is loaded. A position tracker
 * belongs to its caller: calls on one tracker from several threads must be
 * serialised by the caller; separate trackers need nothing.
 */
#ifndef KOV_HELPERS_H
#define KOV_HELPERS_H

#include <stdint.h>

#include "kov_api.h"

KOV_EXTERN_C_BEGIN

/* ---- Timing planner ----
 *
 * What kov_Varnel_SetPWMDuty, ...Deci, ...Float and ...Count would give a
 * channel for the same request, computed by the very code the PWM library
 * uses, plus what the channel then produces and how far that is from the
 * request. The achieved values come from the prescaled counts: a time is
 * (count << prescaler) microseconds. A prescaled count of 65,536 reaches the
 * module's registers as 0; the plan still reports it as 65,536. */
typedef struct kov_timing_plan {
    /* 0, or the status the PWM library answers for this request after its
     * module check: -5 (KOV_VARNEL_ERR_HIGH_COUNT) or -6 (..._LOW_COUNT). */
    int32_t status;
    /* Only when status is 0 (else 0): what the channel records and sends. */
    uint8_t prescaler;   /* 0 to 7 */
    uint32_t count_us;   /* microseconds per prescaled count, 2^prescaler */
    uint32_t high_count; /* prescaled, at most 65,536 */
    uint32_t low_count;
    /* The high and low time in microseconds before prescaling; 0 when the
     * request was refused before they were known. */
    uint32_t high_us;
    uint32_t low_us;
    /* The request as a frequency and duty (for the count form, from
     * high + low); frequency 0 when the requested period is 0. */
    double requested_frequency_hz;
    double requested_duty_percent;
    /* What the channel produces; all 0 when status is not 0 or the period
     * is 0. */
    uint32_t achieved_period_us;
    double achieved_frequency_hz;
    double achieved_duty_percent;
    /* achieved - requested; 0 where either side is 0. */
    double frequency_error_hz;
    double frequency_error_percent; /* relative to the requested frequency */
    double duty_error_percent;      /* in percentage points */
    /* KOV_ZERO_PAIR_* bits: where a count pair is written as 0 and would
     * mean something else than the time asked for under one of the two
     * readings a module may give a pair of 0 (0 us, or 65,536 counts). */
    uint32_t zero_pairs;
} kov_timing_plan;

/* The driver writes 0 into a count register pair for a prescaled count of
 * 65,536 as well as for 0. */
#define KOV_ZERO_PAIR_HIGH_FULL_AS_NONE 0x1u /* high 65,536 counts: 0 us if read as 0 us */
#define KOV_ZERO_PAIR_HIGH_NONE_AS_FULL 0x2u /* high 0 counts: 65,536 if read as 65,536 */
#define KOV_ZERO_PAIR_LOW_FULL_AS_NONE 0x4u  /* the same for the low pair */
#define KOV_ZERO_PAIR_LOW_NONE_AS_FULL 0x8u

/* high and low time in microseconds. */
kov_timing_plan KOV_CALL kov_plan_duty_count(uint32_t high_us, uint32_t low_us);
/* frequency in hertz, duty in percent. */
kov_timing_plan KOV_CALL kov_plan_duty(uint32_t frequency_hz, uint32_t duty_percent);
/* frequency in tenths of a hertz, duty in tenths of a percent. */
kov_timing_plan KOV_CALL kov_plan_duty_deci(uint32_t frequency_tenths_hz,
                                            uint32_t duty_tenths_percent);
/* frequency in hertz, duty in percent, truncated to tenths as the library does. */
kov_timing_plan KOV_CALL kov_plan_duty_float(float frequency_hz, float duty_percent);

/* ---- Status texts ---- */

#define KOV_LIBRARY_VARNEL 0 /* the PWM library */
#define KOV_LIBRARY_OSTRIN 1 /* the encoder library */

typedef struct kov_status_text {
    const char *name;    /* "OK", "ERR_SLOT", ...; "UNKNOWN" for no status of the library */
    const char *meaning; /* one line, lower case, no final full stop */
} kov_status_text;

/* The name and meaning of status in library (KOV_LIBRARY_*). The same
 * number can mean different things in the two libraries (-4). */
kov_status_text KOV_CALL kov_status_text_of(int32_t library, int32_t status);

/* What the export named export_name ("kov_Varnel_PWMStart", ...) means by
 * answering status. As kov_status_text_of for its library, except for the
 * three PWM exports whose -1 is also an answer of their own, not only
 * ERR_MODULE_ID:
 *  - kov_Varnel_PWMStart: the channel was not started (no module, or the
 *    configuration write failed);
 *  - kov_Varnel_SetHardwareTrigChannel: a trigger mode other than 0, 1 and 2
 *    (or no module);
 *  - kov_Varnel_GetHardwareTrigChannel: both trigger-mode bits are set. The
 *    export stores -1 in its mode then; a -1 that leaves the mode untouched
 *    is ERR_MODULE_ID (kov_status_text_of).
 * An unknown export name gives "UNKNOWN". */
kov_status_text KOV_CALL kov_export_status_text(const char *export_name, int32_t status);

/* ---- Position tracker ----
 *
 * Carries an axis's 32-bit counter into a 64-bit position across wraps:
 * each update adds the signed 32-bit difference between the new count and
 * the previous one.
 *
 * Reading rule: read the counter and update the tracker while the axis has
 * moved fewer than 2^31 counts (2,147,483,648) since the previous read, in
 * either direction. A longer move is taken as one of the other direction.
 * At r counts per second that is a read at least every 2^31 / r seconds,
 * e.g. every 214 s at 10 MHz. Reset the tracker after the counter was reset
 * (kov_Ostrin_ResetEncoder, or a mode or XOR change, which resets it too). */
typedef struct kov_position_tracker {
    int64_t position;
    uint32_t last_count;
} kov_position_tracker;

/* Starts at count: the position becomes count taken as a signed 32-bit
 * number, so a counter just below 0 reads as a small negative position. */
void KOV_CALL kov_tracker_start(kov_position_tracker *tracker, uint32_t count);
/* Takes the next count read and returns the new position. */
int64_t KOV_CALL kov_tracker_update(kov_position_tracker *tracker, uint32_t count);

/* ---- Encoder mode names ---- */

#define KOV_ENCODER_MODE_COUNT 4

/* The display name of an encoder counting mode 0 to 3 ("Stop", "CW/CCW",
 * "Pulse/Dir", "A/B Phase"), or a null pointer for any other value. */
const char *KOV_CALL kov_encoder_mode_name(int32_t mode);

KOV_EXTERN_C_END

#endif
