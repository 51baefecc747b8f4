// The trace in words: each port access with its slot, the module that sat
// there, the register's name and its fields, for instance
//   slot 2 PWM W r14 config: prescaler 4, enable 1, mode burst
//   slot 4 encoder R r6 axis 1 status: mode A/B Phase, XOR 0, first 1, second 0, index 1
//   slot limit query: 7
//
// It reads only what it is handed: an access and the module of its slot,
// taken from the trace entry that recorded both or from a description of
// the slots (SlotModules) where no backplane recorded it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "slot_addresses.h"
#include "trace_decoder_modules.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

// One access, read as a register of module (enum ulvex_sim_module), the
// module its slot held when the access was made. No trailing newline.
std::string DescribeAccess(const ulvex_sim_access &access, int32_t module);
// The same, appended to text.
void DescribeAccess(decode::Text &text, const ulvex_sim_access &access, int32_t module);

// What each slot holds (enum ulvex_sim_module), for accesses recorded
// without the module beside them.
using SlotModules = std::array<int32_t, SLOT_COUNT>;

// The module slots names for the slot that access reaches; ULVEX_SIM_EMPTY
// for a slot-limit query or an address outside the slots.
int32_t ModuleOf(const SlotModules &slots, const ulvex_sim_access &access);

} // namespace ulvex::sim
