/*
 * Prints the headers' constants and structure layouts as the C compiler
 * sees them, one "const NAME VALUE", "size STRUCT BYTES" or
 * "field STRUCT.FIELD OFFSET" a line, for the test that the Python
 * package agrees with them.
 */
#include <stddef.h>
#include <stdio.h>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "ulvex_sim.h"

/* The # operator takes the argument unexpanded, so the line shows the macro's name, while (name)
   expands to its value: KOV_OSTRIN_ERR_VALUE gives "const KOV_OSTRIN_ERR_VALUE -4". The cast
   covers the whole expansion and lets one format serve every integer type passed in. Widening
   keeps the value, so a 32-bit unsigned constant above INT_MAX still prints as positive. */
#define CONST(name) printf("const %s %lld\n", #name, (long long)(name))
/* The unsigned twin of CONST, with the same "const" prefix so a reader parses both alike. It is
   needed for values above LLONG_MAX: a 64-bit constant with all bits set would come out of CONST
   as -1. */
#define UCONST(name) printf("const %s %llu\n", #name, (unsigned long long)(name))
/* sizeof yields size_t, whose width differs between platforms, so the cast makes the argument
   match %u. The size includes any padding at the end of the structure. */
#define SIZE(type) printf("size %s %u\n", #type, (unsigned)sizeof(type))
/* offsetof counts bytes from the start of the structure, padding included, so a changed type or
   packing of an earlier member shows up as a shifted offset further down. */
#define FIELD(type, field)                                                                         \
    printf("field %s.%s %u\n", #type, #field, (unsigned)offsetof(type, field))

/* A fixed run of prints with no input. Each name has to exist for this to compile, so a constant
   or field renamed or removed in a header stops the build instead of dropping a line. Nothing
   lists the headers' contents by itself: a new constant or field is printed only once a line is
   added here. */
int main(void) {
    CONST(KOV_VARNEL_OK);
    CONST(KOV_VARNEL_ERR_MODULE_ID);
    CONST(KOV_VARNEL_ERR_SLOT);
    CONST(KOV_VARNEL_ERR_CHANNEL);
    CONST(KOV_VARNEL_ERR_CHANNEL_SELECT);
    CONST(KOV_VARNEL_ERR_HIGH_COUNT);
    CONST(KOV_VARNEL_ERR_LOW_COUNT);
    CONST(KOV_VARNEL_LIB_DATE_SIZE);
    CONST(KOV_VARNEL_CHANNEL_COUNT);
    CONST(KOV_VARNEL_INPUT_COUNT);
    CONST(KOV_OSTRIN_AXIS_COUNT);
    CONST(KOV_VARNEL_COUNT_MODE_CONTINUOUS);
    CONST(KOV_VARNEL_COUNT_MODE_BURST);
    CONST(KOV_VARNEL_TRIGGER_OFF);
    CONST(KOV_VARNEL_TRIGGER_MODE1);
    CONST(KOV_VARNEL_TRIGGER_MODE2);
    /* The status codes are negative apart from OK, which is why CONST prints signed values; these
       five give 0, -1, -2, -3 and -4. */
    CONST(KOV_OSTRIN_OK);
    CONST(KOV_OSTRIN_ERR_MODULE_ID);
    CONST(KOV_OSTRIN_ERR_SLOT);
    CONST(KOV_OSTRIN_ERR_CHANNEL);
    CONST(KOV_OSTRIN_ERR_VALUE);
    /* The four modes print as 0 to 3, the same numbers that sit in bits 1-2 of an axis's control
       byte. */
    CONST(KOV_OSTRIN_MODE_STOP);
    CONST(KOV_OSTRIN_MODE_CW_CCW);
    CONST(KOV_OSTRIN_MODE_PULSE_DIR);
    CONST(KOV_OSTRIN_MODE_AB_PHASE);
    /* A buffer size rather than a mode: 32 bytes for each display name, its zero fill included. */
    CONST(KOV_OSTRIN_MODE_NAME_SIZE);
    CONST(KOV_OSTRIN_LIB_DATE_SIZE);
    CONST(KOV_LIBRARY_VARNEL);
    CONST(KOV_LIBRARY_OSTRIN);
    CONST(KOV_ENCODER_MODE_COUNT);
    CONST(KOV_ZERO_PAIR_HIGH_FULL_AS_NONE);
    CONST(KOV_ZERO_PAIR_HIGH_NONE_AS_FULL);
    CONST(KOV_ZERO_PAIR_LOW_FULL_AS_NONE);
    CONST(KOV_ZERO_PAIR_LOW_NONE_AS_FULL);
    CONST(ULVEX_SIM_ZERO_PAIR_EMPTY);
    CONST(ULVEX_SIM_ZERO_PAIR_FULL);
    CONST(ULVEX_SIM_SLOT_COUNT);
    CONST(ULVEX_SIM_PWM_CHANNEL_COUNT);
    CONST(ULVEX_SIM_PWM_MODULE_ID);
    CONST(ULVEX_SIM_ENCODER_MODULE_ID);
    CONST(ULVEX_SIM_SLOT_BASE);
    CONST(ULVEX_SIM_SLOT_SPAN);
    CONST(ULVEX_SIM_TRACE_DEFAULT_CAPACITY);
    CONST(ULVEX_SIM_EMPTY);
    CONST(ULVEX_SIM_PWM);
    CONST(ULVEX_SIM_ENCODER);
    CONST(ULVEX_SIM_READ);
    CONST(ULVEX_SIM_WRITE);
    CONST(ULVEX_SIM_SLOT_LIMIT);
    CONST(ULVEX_SIM_ENCODER_AXIS_COUNT);
    CONST(ULVEX_SIM_ENCODER_LINE_FIRST);
    CONST(ULVEX_SIM_ENCODER_LINE_SECOND);
    CONST(ULVEX_SIM_ENCODER_LINE_INDEX);
    CONST(ULVEX_SIM_ENCODER_MAX_RATE);
    CONST(ULVEX_SIM_SIGNAL_PWM_OUTPUT);
    CONST(ULVEX_SIM_SIGNAL_PWM_INPUT);
    CONST(ULVEX_SIM_SIGNAL_PWM_TRIGGER);
    CONST(ULVEX_SIM_SIGNAL_ENCODER_FIRST);
    CONST(ULVEX_SIM_SIGNAL_ENCODER_SECOND);
    CONST(ULVEX_SIM_SIGNAL_ENCODER_INDEX);
    CONST(ULVEX_SIM_SIGNAL_ENCODER_COUNT);
    CONST(ULVEX_SIM_CHANGE_INITIAL);
    CONST(ULVEX_SIM_RECORD_DEFAULT_CAPACITY);
    CONST(ULVEX_SIM_RECORD_MAX_CAPACITY);
    /* The one constant printed through UCONST, so its value is shown as unsigned whatever its top
       bit. */
    UCONST(ULVEX_SIM_CLOCK_END);
    CONST(ULVEX_SIM_OUTPUT_VCD_FAILED);
    CONST(ULVEX_SIM_OUTPUT_TRACE_FAILED);
    CONST(ULVEX_SIM_CONFIG_EXIT_STATUS);

    /* Each structure prints its size first and then its fields. The size can reveal a member added
       at the end, which leaves the offsets of the earlier ones as they were; a member that fits
       into existing padding changes neither. */
    SIZE(ulvex_sim_access);
    FIELD(ulvex_sim_access, kind);
    FIELD(ulvex_sim_access, address);
    FIELD(ulvex_sim_access, value);
    SIZE(ulvex_sim_trace_settings);
    FIELD(ulvex_sim_trace_settings, capacity);
    FIELD(ulvex_sim_trace_settings, enabled);
    FIELD(ulvex_sim_trace_settings, size);
    FIELD(ulvex_sim_trace_settings, dropped);
    SIZE(ulvex_sim_pwm_channel);
    FIELD(ulvex_sim_pwm_channel, high_count);
    FIELD(ulvex_sim_pwm_channel, low_count);
    FIELD(ulvex_sim_pwm_channel, burst_count);
    FIELD(ulvex_sim_pwm_channel, config);
    FIELD(ulvex_sim_pwm_channel, prescaler);
    FIELD(ulvex_sim_pwm_channel, enable);
    FIELD(ulvex_sim_pwm_channel, count_mode);
    FIELD(ulvex_sim_pwm_channel, starts);
    SIZE(ulvex_sim_pwm_masks);
    FIELD(ulvex_sim_pwm_masks, selection);
    FIELD(ulvex_sim_pwm_masks, sync_mask);
    FIELD(ulvex_sim_pwm_masks, trigger1_mask);
    FIELD(ulvex_sim_pwm_masks, trigger2_mask);
    FIELD(ulvex_sim_pwm_masks, sync_starts);
    FIELD(ulvex_sim_pwm_masks, sync_stops);
    SIZE(ulvex_sim_change);
    FIELD(ulvex_sim_change, sequence);
    FIELD(ulvex_sim_change, time);
    FIELD(ulvex_sim_change, slot);
    FIELD(ulvex_sim_change, signal);
    FIELD(ulvex_sim_change, index);
    FIELD(ulvex_sim_change, value);
    FIELD(ulvex_sim_change, flags);
    /* Printed like the other fields, so that a mirrored layout has to place this one at the same
       offset too. */
    FIELD(ulvex_sim_change, reserved);
    SIZE(ulvex_sim_record_info);
    FIELD(ulvex_sim_record_info, start_time);
    FIELD(ulvex_sim_record_info, first);
    FIELD(ulvex_sim_record_info, next);
    FIELD(ulvex_sim_record_info, dropped);
    FIELD(ulvex_sim_record_info, capacity);
    FIELD(ulvex_sim_record_info, recording);
    SIZE(kov_timing_plan);
    FIELD(kov_timing_plan, status);
    FIELD(kov_timing_plan, prescaler);
    FIELD(kov_timing_plan, count_us);
    FIELD(kov_timing_plan, high_count);
    FIELD(kov_timing_plan, low_count);
    FIELD(kov_timing_plan, high_us);
    FIELD(kov_timing_plan, low_us);
    FIELD(kov_timing_plan, requested_frequency_hz);
    FIELD(kov_timing_plan, requested_duty_percent);
    FIELD(kov_timing_plan, achieved_period_us);
    FIELD(kov_timing_plan, achieved_frequency_hz);
    FIELD(kov_timing_plan, achieved_duty_percent);
    FIELD(kov_timing_plan, frequency_error_hz);
    FIELD(kov_timing_plan, frequency_error_percent);
    FIELD(kov_timing_plan, duty_error_percent);
    FIELD(kov_timing_plan, zero_pairs);
    SIZE(kov_status_text);
    FIELD(kov_status_text, name);
    FIELD(kov_status_text, meaning);
    SIZE(kov_position_tracker);
    FIELD(kov_position_tracker, position);
    FIELD(kov_position_tracker, last_count);
    return 0;
}
