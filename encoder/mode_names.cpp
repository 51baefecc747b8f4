/*
 * Defines the mode-name table from the macro the example program also uses.
 */
#include "encoder_mode.h"

namespace kov::encoder {

const char EncoderModeNames[ENCODER_MODE_COUNT][KOV_OSTRIN_MODE_NAME_SIZE] = KOV_OSTRIN_MODE_NAMES;

} // namespace kov::encoder
