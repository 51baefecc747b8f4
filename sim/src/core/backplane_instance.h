// The process's one backplane, which the SDK's port entries and the control
// API act on. The start-up configuration (sim_config.h) lays it out at its
// first use, so the backplane itself knows nothing of settings.
#pragma once

#include <cstdint>

#include "backplane.h"

namespace ulvex::sim {

// Makes the instance and applies the start-up configuration to it; runs once.
Backplane &StartBackplane();

// Laid out as configured (or by default) before its first use. Inline:
// every SDK entry and control call starts here.
inline Backplane &TheBackplane() {
    static Backplane &instance = StartBackplane();
    return instance;
}

// The module in slot if it is of type T (which names its KIND), else null.
template <typename T> T *ModuleAs(int32_t slot) {
    if (!Backplane::ValidSlot(slot)) {
        return nullptr;
    }
    Module *module = TheBackplane().At(slot).module.get();
    return module != nullptr && module->Kind() == T::KIND ? static_cast<T *>(module) : nullptr;
}

} // namespace ulvex::sim
