/*
 * kov_Varnel: driver for the 8-channel PWM output module with 8 digital inputs.
 *
 * Every function that takes a slot checks first that a PWM module sits in
 * that slot (0 to 7) and that the channel is 0 to 7. Results are signed
 * 16-bit: 0 or a value on success, a negative status on failure:
 *   -1 KOV_VARNEL_ERR_MODULE_ID  the slot holds no PWM module
 *   -2 KOV_VARNEL_ERR_SLOT       slot out of range
 *   -3 KOV_VARNEL_ERR_CHANNEL    channel out of range
 * Out-pointers are written only on success; a null out-pointer is skipped.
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

#define KOV_VARNEL_LIB_DATE_SIZE 12

KOV_EXTERN_C_BEGIN

/* Initialises the module in slot (writes 0 to its identification register). */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_Init(int32_t slot);

/* The module's firmware version, 0 to 255, or a negative status. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetFirmwareVersion(int32_t slot);

/* The library version, 0x1005. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetLibVersion(void);

/* Copies the library date "Jul 30 2009" and its NUL (12 bytes) to date. Returns 0. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetLibDate(char *date);

/* Reads the 8 digital inputs: *value gets them as one number 0 to 255 (input n
 * in bit n), inputs[0..7] one by one as 0 or 1. Either pointer may be null. */
KOV_VARNEL_API int16_t KOV_CALL kov_Varnel_GetDI(int32_t slot, int32_t *value, int32_t *inputs);

KOV_EXTERN_C_END

#endif
