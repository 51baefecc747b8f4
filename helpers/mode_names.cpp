// The names come from kov_Ostrin.h, the one place that spells them.
#include "kov_Ostrin.h"
#include "kov_helpers.h"

namespace {

const char MODE_NAMES[KOV_ENCODER_MODE_COUNT][KOV_OSTRIN_MODE_NAME_SIZE] = KOV_OSTRIN_MODE_NAMES;

} // namespace

extern "C" {

const char *kov_encoder_mode_name(int32_t mode) {
    if (mode < 0 || mode >= KOV_ENCODER_MODE_COUNT) {
        return nullptr;
    }
    return MODE_NAMES[mode];
}

} // extern "C"
