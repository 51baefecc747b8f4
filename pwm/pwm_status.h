// The PWM library's status codes: the shared ones, and its own from -4 down.
#pragma once

#include <cstdint>

#include "kov_Varnel.h"
#include "pwm_timing.h" // ERR_HIGH_COUNT and ERR_LOW_COUNT: the timing plan's refusals
#include "status.h"

namespace kov::pwm {

// The module did not confirm a channel selection.
inline constexpr int32_t ERR_CHANNEL_SELECT = -4;

// PWMStart after a failed configuration write, SetHardwareTrigChannel for an
// unknown mode and GetHardwareTrigChannel for both trigger bits set answer
// -1: the number of ERR_MODULE_ID, not a code of their own.
inline constexpr int32_t OPERATION_FAILED = -1;

static_assert(ERR_MODULE_ID == KOV_VARNEL_ERR_MODULE_ID && ERR_SLOT == KOV_VARNEL_ERR_SLOT &&
              ERR_CHANNEL == KOV_VARNEL_ERR_CHANNEL &&
              ERR_CHANNEL_SELECT == KOV_VARNEL_ERR_CHANNEL_SELECT &&
              ERR_HIGH_COUNT == KOV_VARNEL_ERR_HIGH_COUNT &&
              ERR_LOW_COUNT == KOV_VARNEL_ERR_LOW_COUNT);

} // namespace kov::pwm
