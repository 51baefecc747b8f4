// Results of the control API's int functions.
#pragma once

namespace ulvex::sim {
inline constexpr int CONTROL_OK = 0;
inline constexpr int CONTROL_BAD_ARGUMENT = -1;
} // namespace ulvex::sim
