/*
 * Defines the axis cache, constant-initialised so it is ready before any dynamic initialiser runs.
 */
#include "axis_config.h"

namespace kov::encoder {

constinit std::array<AxisConfig, AXIS_ENTRY_COUNT> AxisConfigTable{};

} // namespace kov::encoder
