#include "axis_config.h"

namespace kov::encoder {

constinit std::array<AxisConfig, SLOT_COUNT * AXIS_COUNT> AxisConfigTable{};

} // namespace kov::encoder
