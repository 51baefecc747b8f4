/*
 * kov_Ostrin: driver for the 3-axis encoder counter module.
 *
 * Limitations:
 *  - Setting the mode or the XOR bit resets the axis's counter: both live
 *    in the axis's control register, and the module resets the counter on
 *    every write of it. A count cannot be kept across such a change.
 *  - The mode and the XOR bit always go out together, the other one from
 *    the library's cache. The cache starts at 0 in each process, whatever
 *    the module holds: read both (GetMode, GetXOR) first to keep the one
 *    not being set.
 *  - Stop (KOV_OSTRIN_MODE_STOP) can be read back but not set.
 *  - The counter is 32 bits and wraps; the library passes it on without
 *    sign or extension. The line states and the count come from separate
 *    reads, never from one instant.
 *  - Register 15, which Init tests and writes, is also axis 2's counter
 *    bits 24 to 31 as latched. What the module does when Init writes it is
 *    not known.
 *
 * Every function that takes a slot, except kov_Ostrin_GetFirmwareVersion,
 * checks first that an encoder module sits in that slot (0 to 7, and no
 * higher than the platform's slot limit) and that the axis is 0 to 2.
 * Results are signed 32-bit (two are 16-bit): 0 or a value on success, a
 * negative status on failure:
 *   -1 KOV_OSTRIN_ERR_MODULE_ID  the slot holds no encoder module
 *   -2 KOV_OSTRIN_ERR_SLOT       slot out of range or above the slot limit
 *   -3 KOV_OSTRIN_ERR_CHANNEL    axis out of range
 *   -4 KOV_OSTRIN_ERR_VALUE      mode or XOR value out of range
 * When the check fails nothing is written to the module and out-pointers
 * are left as they were. A null out-pointer is skipped; the call otherwise
 * makes the same register accesses and returns the same status.
 *
 * Threads: any thread may call any function. Each call that takes a slot
 * runs its whole register sequence for that slot, with the update of the
 * axis's cached mode and XOR bit that goes with it, as one unit: a call on
 * the same slot from another thread waits until it is done, so a counter's
 * latch and four byte reads, or a control byte's read-modify-write, are
 * never split. Calls on different slots run side by side. The version and
 * date functions touch no module and wait for nothing. Not covered:
 *  - a sequence of several calls is not one unit: another thread's call may
 *    come in between (between setting a mode and reading the counter, say);
 *    a caller that needs several calls to act together serialises them
 *    itself;
 *  - two processes that drive one module are not serialised at all;
 *  - the platform SDK's port functions are taken to be safe to call for
 *    different slots at the same time.
 * A caller that already serialises its calls sees no difference.
 */
#ifndef KOV_OSTRIN_H
#define KOV_OSTRIN_H

#include <stdint.h>

#include "kov_api.h"

#ifdef KOV_OSTRIN_BUILD
#define KOV_OSTRIN_API KOV_EXPORT
#else
#define KOV_OSTRIN_API KOV_IMPORT
#endif

#define KOV_OSTRIN_OK 0
#define KOV_OSTRIN_ERR_MODULE_ID (-1)
#define KOV_OSTRIN_ERR_SLOT (-2)
#define KOV_OSTRIN_ERR_CHANNEL (-3)
#define KOV_OSTRIN_ERR_VALUE (-4)

/* The module's axes, 0 to 2. */
#define KOV_OSTRIN_AXIS_COUNT 3

/* Counting modes of an axis. */
#define KOV_OSTRIN_MODE_STOP 0
#define KOV_OSTRIN_MODE_CW_CCW 1
#define KOV_OSTRIN_MODE_PULSE_DIR 2
#define KOV_OSTRIN_MODE_AB_PHASE 3

/* The modes' display names in mode order, as an initialiser for
 * char names[4][KOV_OSTRIN_MODE_NAME_SIZE]. */
#define KOV_OSTRIN_MODE_NAME_SIZE 32
/* clang-format off */
#define KOV_OSTRIN_MODE_NAMES {"Stop", "CW/CCW", "Pulse/Dir", "A/B Phase"}
/* clang-format on */

#define KOV_OSTRIN_LIB_DATE_SIZE 12

KOV_EXTERN_C_BEGIN

/* Initialises the module in slot: reads register 15 and, when it is not 0,
 * reads it again and writes that back with bit 0 clear (see Limitations).
 * Returns 0, -1 or -2. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_Init(int32_t slot);

/* The module's firmware version, 0 to 255. Makes no module check: reads the
 * version register of whatever sits in the slot. -2 for a slot outside 0 to 7. */
KOV_OSTRIN_API int16_t KOV_CALL kov_Ostrin_GetFirmwareVersion(int32_t slot);

/* The library version, 0x1006. */
KOV_OSTRIN_API int16_t KOV_CALL kov_Ostrin_GetLibVersion(void);

/* Copies the library date "Sep 16 2009" and its NUL (12 bytes) to date; a null
 * date is ignored. */
KOV_OSTRIN_API void KOV_CALL kov_Ostrin_GetLibDate(char *date);

/* Sets the axis's counting mode (KOV_OSTRIN_MODE_CW_CCW, _PULSE_DIR or
 * _AB_PHASE) and resets its counter. The XOR bit goes to the module as last
 * set or read through this library (0 before that). Returns 0, -1, -2, -3,
 * or -4 for any other mode (nothing stored or written). The write of the
 * mode resets the counter; the module is then checked again and its
 * configuration written back as it reports it. Should the module no longer
 * answer as an encoder module then, -1 or -2 says so although the mode was
 * written; the mode stays stored. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_SetMode(int32_t slot, int32_t axis, int32_t mode);

/* Reads the axis's counting mode (KOV_OSTRIN_MODE_*) from the module into
 * *mode; a later set of the XOR bit sends it along. Returns 0, -1, -2 or -3. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_GetMode(int32_t slot, int32_t axis, int32_t *mode);

/* Sets the axis's XOR bit (0 or 1) and resets its counter. The mode goes to
 * the module as last set or read through this library (KOV_OSTRIN_MODE_STOP
 * before that). Returns as kov_Ostrin_SetMode, -4 for any value but 0 and 1. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_SetXOR(int32_t slot, int32_t axis, int32_t value);

/* Reads the axis's XOR bit (0 or 1) from the module into *value; a later set
 * of the mode sends it along. Returns 0, -1, -2 or -3. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_GetXOR(int32_t slot, int32_t axis, int32_t *value);

/* Resets the axis's counter to 0, leaving its mode and XOR bit as the module
 * holds them. Returns 0, -1, -2 or -3. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_ResetEncoder(int32_t slot, int32_t axis);

/* Latches the axis's 32-bit counter and reads it into *count. The count is
 * passed on as the module holds it: no sign, scale or offset.
 * Returns 0, -1, -2 or -3. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_Read32BitEncoder(int32_t slot, int32_t axis,
                                                            uint32_t *count);

/* The states (0 or 1) of the axis's first input line, second input line and
 * index line. Returns 0, -1, -2 or -3. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_GetLineStatus(int32_t slot, int32_t axis, int32_t *first,
                                                         int32_t *second, int32_t *index);

/* The state (0 or 1) of the axis's index line. Returns 0, -1, -2 or -3. */
KOV_OSTRIN_API int32_t KOV_CALL kov_Ostrin_GetIndex(int32_t slot, int32_t axis, int32_t *index);

KOV_EXTERN_C_END

#endif
