/*
 * kov_Varnel: driver for the 8-channel PWM output module with 8 digital inputs.
 *
 * Limitations:
 *  - Both times of a channel share one power-of-two prescaler, chosen by the
 *    longer one, so the shorter loses the same low bits. The frequency forms
 *    round each time down to whole microseconds first.
 *  - A time of 65,536 prescaled counts goes out as 0x0000 in its register
 *    pair, the same bytes as a time of 0. What the module makes of a pair
 *    holding 0 is not known.
 *  - A channel's settings reach the module one register at a time, never
 *    all at once. A timing change writes the configuration byte (new
 *    prescaler, enable, count mode) before the counts, so a running channel
 *    can run one period with the new prescaler and the old counts; stop it
 *    first where that matters.
 *  - Only the low 16 bits of a burst count reach the module: 65,536 goes out
 *    as 0x0000. A count of 0 goes out as 1 in the low register alone, and
 *    the high register keeps what it held: after a count of 300 (0x012C) the
 *    pair then holds 0x0101.
 *  - No channel register can be read back. The library's record is the only
 *    copy of a channel's settings; it starts at zero in each process,
 *    whatever the module holds, and kov_Varnel_Init does not clear it.
 *  - The count mode is not checked: its low 8 bits go out from bit 4 of the
 *    configuration byte.
 *  - A channel write is refused (-4) when the module does not echo the
 *    channel's selection; it is not tried again.
 *
 * Every function that takes a slot checks first that a PWM module sits in
 * that slot (0 to 7) and that the channel is 0 to 7, in this order:
 *   -2 KOV_VARNEL_ERR_SLOT       slot out of range (no register touched)
 *   -1 KOV_VARNEL_ERR_MODULE_ID  the slot holds no PWM module
 *   -3 KOV_VARNEL_ERR_CHANNEL    channel out of range
 * A failed check touches nothing else. Functions without a channel check
 * only the slot and the module. Results are signed 16-bit: 0 or a value on
 * success, a negative status on failure. Further statuses:
 *   -4 KOV_VARNEL_ERR_CHANNEL_SELECT  the module did not confirm the channel
 *                                     selection; that channel's registers
 *                                     were left alone
 *   -5 KOV_VARNEL_ERR_HIGH_COUNT      high time too long, or the timing
 *                                     cannot be planned (see SetPWMDuty...)
 *   -6 KOV_VARNEL_ERR_LOW_COUNT       low time too long, or duty above 100 %
 * A few functions answer -1 for a failure of their own; it is the number of
 * KOV_VARNEL_ERR_MODULE_ID (each says so below).
 *
 * The library keeps, per slot and channel, the counts, prescaler, burst
 * count, enable flag and count mode it last sent; the module's configuration
 * byte is always written from this record, so a setting made by one call
 * travels with every later one. A setting is recorded before the module is
 * written and kept when the write fails. The sync group and trigger modes
 * are kept only by the module.
 *
 * Out-pointers are written only once the module check has passed; a null
 * out-pointer is skipped.
 *
 * Threads: any thread may call any function. Each call that takes a slot
 * runs its whole register sequence for that slot, with the update of the
 * channel record that goes with it, as one unit: a call on the same slot
 * from another thread waits until it is done, so two threads setting two
 * channels of one module cannot mix up their channel selections or lose
 * each other's bits in the sync and trigger registers. Calls on different
 * slots run side by side. The version and date functions touch no module
 * and wait for nothing. Not covered:
 *  - a sequence of several calls is not one unit: another thread's call may
 *    come in between (between setting a channel's timing and starting it,
 *    say); a caller that needs several calls to act together serialises
 *    them itself;
 *  - two processes that drive one module are not serialised at all;
 *  - the platform SDK's port functions are taken to be safe to call for
 *    different slots at the same time.
 * A caller that already serialises its calls sees no difference.
 */
#ifndef KOV_VARNEL_H
#define KOV_VARNEL_H

#include <stdint.h>

#include "kov_api.h"

#ifdef KOV_VARNEL_BUILD
#define KOV_VARNEL_API KOV_EXPORT
#else
#define KOV_VARNEL_API KOV_IMPORT
#endif

#define KOV_VARNEL_OK 0
#define KOV_VARNEL_ERR_MODULE_ID (-1)
#define KOV_VARNEL_ERR_SLOT (-2)
#define KOV_VARNEL_ERR_CHANNEL (-3)
#define KOV_VARNEL_ERR_CHANNEL_SELECT (-4)
#define KOV_VARNEL_ERR_HIGH_COUNT (-5)
#define KOV_VARNEL_ERR_LOW_COUNT (-6)

#define KOV_VARNEL_LIB_DATE_SIZE 12

/* The module's PWM output channels, 0 to 7, and its digital inputs. */
#define KOV_VARNEL_CHANNEL_COUNT 8
#define KOV_VARNEL_INPUT_COUNT 8

/* Count modes (kov_Varnel_SetPWMCountMode). */
#define KOV_VARNEL_COUNT_MODE_CONTINUOUS 0
#define KOV_VARNEL_COUNT_MODE_BURST 1

/* Hardware-trigger modes (kov_Varnel_SetHardwareTrigChannel). */
#define KOV_VARNEL_TRIGGER_OFF 0
#define KOV_VARNEL_TRIGGER_MODE1 1
#define KOV_VARNEL_TRIGGER_MODE2 2

KOV_EXTERN_C_BEGIN

/* ---- Module ---- */

/* Initialises the module in slot (writes 0 to its identification register).
 * Leaves the library's channel record alone. 0, or a check status. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_Init(int32_t slot);

/* The module's firmware version, 0 to 255, or a check status (negative). */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetFirmwareVersion(int32_t slot);

/* The library version, 0x1005. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetLibVersion(void);

/* Copies the library date "Jul 30 2009" and its NUL (12 bytes) to date. Returns 0. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetLibDate(char *date);

/* Reads the 8 digital inputs: *value gets them as one number 0 to 255 (input n
 * in bit n), inputs[0..7] one by one as 0 or 1. Either pointer may be null.
 * 0, or a check status. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetDI(int32_t slot, int32_t *value, int32_t *inputs);

/* ---- Period and duty cycle ----
 * Each sets the high and low time of one period of channel. Both times share
 * one power-of-two prescaler k (0 to 7), chosen by the longer one: the module
 * counts in steps of 2^k microseconds, at most 65,536 steps per time, so a
 * time can be up to 8,388,608 microseconds and loses its low k bits. The
 * configuration byte (with the new prescaler and the channel's enable and
 * count mode) is written first, then the counts (see Limitations for what a
 * running channel makes of that). The channel is neither started nor
 * stopped.
 *
 * Results: 0; a check status; -5 or -6 as each says, with nothing recorded or
 * written; -4, or a module check status of a register write (see below),
 * with the new timing recorded but not (or, when the count write failed,
 * only its prescaler) on the module. */

/* high and low in microseconds, each 0 to 8,388,608.
 * -2/-3 for a slot/channel out of range, tested before anything else and
 * touching no register; -5 for high above 8,388,608 (tested first), -6 for
 * low above it. The module itself is checked only by the register writes,
 * after the timing is recorded: an empty slot answers -1 then. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetPWMDutyCount(int32_t slot, int32_t channel,
                                                           uint32_t high, uint32_t low);

/* frequency in hertz, duty in percent (0 to 100). The period is 1,000,000 /
 * frequency microseconds, rounded down; high = period x duty / 100 and
 * low = period x (100 - duty) / 100, each rounded down. Above 1,000,000 Hz
 * both are 0. -5 for frequency 0, -6 for duty above 100, after the check. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetPWMDuty(int32_t slot, int32_t channel,
                                                      uint32_t frequency, uint32_t duty);

/* frequency in tenths of a hertz, duty in tenths of a percent (0 to 1000):
 * period = 10,000,000 / frequency, high = period x duty / 1000, low =
 * period x (1000 - duty) / 1000. -5 for frequency 0, -6 for duty above
 * 1000, after the check. At 0.1 Hz (frequency 1) a time can exceed
 * 8,388,608 and answer -5 or -6: it works from 16.2 % to 83.8 %. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetPWMDutyDeci(int32_t slot, int32_t channel,
                                                          uint32_t frequency, uint32_t duty);

/* frequency in hertz and duty in percent, each truncated toward zero to
 * tenths (frequency x 10, duty x 10 and (100 - duty) x 10 on their own), then
 * as kov_Varnel_SetPWMDutyDeci. Most tenths are not exact in a float: 0.7 Hz
 * becomes 0.6 Hz, 33.3 % gives high 33.2 % and low 66.7 %. After the check:
 * -5 for a frequency or duty that is not finite, a frequency between -0.1
 * and 0.1 Hz or below -214,748,364.8 Hz, and a duty whose tenths truncate
 * below 0 (-0.1 or less); -6 for a duty whose remaining tenths, (100 - duty)
 * x 10, truncate below 0 (about 100.1 or more). A negative frequency's tenths
 * keep their low 32 bits, so -1 Hz gives period 0 and both counts 0. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetPWMDutyFloat(int32_t slot, int32_t channel,
                                                           float frequency, float duty);

/* ---- Run control ---- */

/* Sets the number of pulses of a burst; stored whole, its low 16 bits reach
 * the module: 65,536 goes out as 0x0000, and 0 as 1 in the low register
 * alone, the high register keeping what it held (see Limitations). Choose
 * burst mode first: that resets the count to 1. 0, a check status, or -4/-1
 * from the register write. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetBurstCount(int32_t slot, int32_t channel,
                                                         uint32_t count);

/* Chooses continuous (KOV_VARNEL_COUNT_MODE_CONTINUOUS) or burst
 * (KOV_VARNEL_COUNT_MODE_BURST) output. Burst mode resets the burst count to
 * 1 and writes it before the configuration byte. mode is not validated: its
 * low 8 bits are recorded and sent from bit 4 of the configuration byte.
 * 0, a check status, or -4/-1 from the first failing register write. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetPWMCountMode(int32_t slot, int32_t channel,
                                                           int32_t mode);

/* Enables and starts channel. 0, a check status; -1 whenever the
 * configuration write fails (the channel is then not started, but recorded
 * as enabled); -4/-1 from the start write. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_PWMStart(int32_t slot, int32_t channel);

/* Stops channel: the configuration byte goes out with the enable bit clear,
 * then at once with it set again, so the channel is left enabled for its next
 * start. 0, a check status, or -4/-1 from the first of the two writes (the
 * second is made and its status ignored either way). */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_PWMStop(int32_t slot, int32_t channel);

/* ---- Sync group and hardware trigger ---- */

/* flag not 0: enables channel (configuration write, its failure ignored) and
 * adds it to the slot's sync group; flag 0: takes it out, leaving it enabled
 * as it was. Other channels' membership is kept. 0, or a check status. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetSyncChannel(int32_t slot, int32_t channel,
                                                          int32_t flag);

/* flags[0..7] receive 1 for each channel in the sync group, else 0, as the
 * module reports it. 0, or a check status (slot and module only). */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetSyncChannel(int32_t slot, int32_t *flags);

/* Start and stop every channel of the sync group at once, also an empty
 * group. 0, or a check status (slot and module only). */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SyncStart(int32_t slot);
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SyncStop(int32_t slot);

/* Arms channel for the module's hardware trigger in mode 1 or 2
 * (KOV_VARNEL_TRIGGER_MODE1/2), which also enables it (configuration write,
 * its failure ignored), or disarms it (KOV_VARNEL_TRIGGER_OFF, enable kept).
 * 0; a check status; -1 for any other mode, with nothing else touched. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_SetHardwareTrigChannel(int32_t slot, int32_t channel,
                                                                  int32_t mode);

/* *mode receives channel's trigger mode as the module reports it: 0, 1 or 2,
 * or -1 when both mode bits are set. 0; -1 for that invalid pair; or a check
 * status (then *mode is untouched). */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetHardwareTrigChannel(int32_t slot, int32_t channel,
                                                                  int32_t *mode);

KOV_EXTERN_C_END

#endif
