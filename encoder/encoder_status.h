// Status codes of the encoder library: the shared ones and its own.
#pragma once

#include <cstdint>

#include "kov_Ostrin.h"
#include "status.h"

namespace kov::encoder {

// A mode or XOR value out of range.
inline constexpr int32_t ERR_VALUE = -4;

static_assert(KOV_OSTRIN_OK == STATUS_OK && KOV_OSTRIN_ERR_MODULE_ID == ERR_MODULE_ID &&
              KOV_OSTRIN_ERR_SLOT == ERR_SLOT && KOV_OSTRIN_ERR_CHANNEL == ERR_CHANNEL &&
              KOV_OSTRIN_ERR_VALUE == ERR_VALUE);

} // namespace kov::encoder
