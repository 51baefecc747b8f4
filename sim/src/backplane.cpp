/*
 * Routes port reads and writes by address to the module in a slot, and traces them. Scripted
 * values can answer a read ahead of the module, but never intercept a write. State sits in one
 * shared instance that takes no lock itself, so entry points hold BackplaneGuard.
 */
#include "backplane.h"

#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {
constexpr uint32_t EMPTY_READ = 0xFF;
}

Backplane &Backplane::Instance() {
    static Backplane instance;
    return instance;
}

std::optional<Backplane::Location> Backplane::Decode(uint32_t address) {
    if (address < FIRST_SLOT_ADDRESS) {
        return std::nullopt;
    }
    const uint32_t offset = address - FIRST_SLOT_ADDRESS;
    const uint32_t slot = offset / SLOT_WINDOW;
    if (slot >= static_cast<uint32_t>(SLOT_COUNT)) {
        return std::nullopt;
    }
    // FIRST_SLOT_ADDRESS + SLOT_WINDOW leaves an offset of SLOT_WINDOW, giving slot 1, register 0.
    return Location{static_cast<int32_t>(slot), offset % SLOT_WINDOW};
}

int32_t Backplane::PortRead(uint32_t address) {
    uint32_t value = EMPTY_READ;
    if (const auto where = Decode(address)) {
        Slot &slot = At(where->slot);
        const auto scripted = slot.scripted.find(where->reg);
        // Queued values go first, one used up per read, then the fixed value, then the module;
        // failing all three, EMPTY_READ stands.
        if (scripted != slot.scripted.end() && !scripted->second.queued.empty()) {
            value = scripted->second.queued.front();
            scripted->second.queued.pop_front();
        } else if (scripted != slot.scripted.end() && scripted->second.fixed) {
            value = *scripted->second.fixed;
        } else if (slot.module) {
            value = slot.module->Read(where->reg);
        }
    }
    trace_.Record(ULVEX_SIM_READ, address, value);
    return static_cast<int32_t>(value);
}

void Backplane::PortWrite(uint32_t address, uint32_t value) {
    // Recorded before decoding, so a write that reaches no module is still traced.
    trace_.Record(ULVEX_SIM_WRITE, address, value);
    if (const auto where = Decode(address)) {
        if (Slot &slot = At(where->slot); slot.module) {
            slot.module->Write(where->reg, value);
        }
    }
}

int32_t Backplane::SlotLimitQuery() {
    trace_.Record(ULVEX_SIM_SLOT_LIMIT, 0, static_cast<uint32_t>(slotLimit_));
    return slotLimit_;
}

void Backplane::Reset() {
    slots_ = {};
    slotLimit_ = DEFAULT_SLOT_LIMIT;
    trace_.Clear();
}

void Backplane::Place(int32_t slot, std::unique_ptr<Module> module) {
    // Assigning a whole new Slot also drops the old scripted reads and destroys the previous
    // module.
    At(slot) = Slot{std::move(module), {}};
}

} // namespace ulvex::sim
