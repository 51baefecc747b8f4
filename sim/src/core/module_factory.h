// A fresh module of a kind (enum ulvex_sim_module), for placing into a slot.
#pragma once

#include <cstdint>
#include <memory>

#include "module.h"

namespace ulvex::sim {

// Null for ULVEX_SIM_EMPTY and for any kind that is not a module.
std::unique_ptr<Module> MakeModule(int32_t kind);

} // namespace ulvex::sim
