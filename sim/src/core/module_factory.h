// A fresh module of a kind (enum ulvex_sim_module), for placing into a slot,
// and what a trace of its accesses tells of it.
#pragma once

#include <cstdint>
#include <memory>

#include "module.h"

namespace ulvex::sim {

// Null for ULVEX_SIM_EMPTY and for any kind that is not a module.
std::unique_ptr<Module> MakeModule(int32_t kind);

// The kind whose identification register reads identity; ULVEX_SIM_EMPTY
// for none. The identification register is register 0 of every kind.
int32_t KindOfIdentity(uint32_t identity);
// The register a module of kind reads its firmware version from; -1 for
// none.
int32_t FirmwareRegister(int32_t kind);
// The bits of a read of reg that the model of kind answers from what was
// written and placed alone (identity, firmware, settings kept as written),
// never from the world outside (inputs, lines, counts): a replay compares
// these with what a trace recorded.
uint8_t DeterminedBits(int32_t kind, uint32_t reg);

} // namespace ulvex::sim
