// The simulator's control API (ulvex_sim.h).
#include "backplane.h"
#include "backplane_lock.h"
#include "control_status.h"
#include "module_factory.h"
#include "ulvex_sim.h"

using ulvex::sim::Backplane;
using ulvex::sim::BackplaneGuard;
using ulvex::sim::CONTROL_BAD_ARGUMENT;
using ulvex::sim::CONTROL_OK;
using ulvex::sim::MakeModule;
using ulvex::sim::SLOT_WINDOW;

namespace {

// No module is needed in the slot: scripted reads work on an empty one too.
bool ValidRegister(int32_t slot, uint32_t reg) {
    return Backplane::ValidSlot(slot) && reg < SLOT_WINDOW;
}

} // namespace

extern "C" {

void ULVEX_SIM_CALL ulvex_sim_reset(void) {
    const BackplaneGuard guard;
    Backplane::Instance().Reset();
}

int ULVEX_SIM_CALL ulvex_sim_place_module(int32_t slot, int32_t module) {
    const BackplaneGuard guard;
    // Kinds are checked here because MakeModule gives null for an unknown one, and Place would
    // take that as a request to empty the slot.
    if (!Backplane::ValidSlot(slot) ||
        (module != ULVEX_SIM_EMPTY && module != ULVEX_SIM_PWM && module != ULVEX_SIM_ENCODER)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Place replaces the whole slot, scripted reads included, so scripts must be set after the
    // module is placed.
    Backplane::Instance().Place(slot, MakeModule(module));
    return CONTROL_OK;
}

int32_t ULVEX_SIM_CALL ulvex_sim_module_at(int32_t slot) {
    const BackplaneGuard guard;
    if (!Backplane::ValidSlot(slot)) {
        return CONTROL_BAD_ARGUMENT;
    }
    const auto &module = Backplane::Instance().At(slot).module;
    return module ? module->Kind() : ULVEX_SIM_EMPTY;
}

int ULVEX_SIM_CALL ulvex_sim_set_firmware_version(int32_t slot, uint8_t version) {
    const BackplaneGuard guard;
    // The order matters: At indexes the array unchecked, so the slot must pass first. An empty
    // slot is refused too, as it has no module to hold a version.
    if (!Backplane::ValidSlot(slot) || !Backplane::Instance().At(slot).module) {
        return CONTROL_BAD_ARGUMENT;
    }
    Backplane::Instance().At(slot).module->SetFirmwareVersion(version);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_set_register(int32_t slot, uint32_t reg, uint32_t value) {
    const BackplaneGuard guard;
    if (!ValidRegister(slot, reg)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Creates the register's script if it has none. Values already queued are still read first;
    // fixed answers once they run out.
    Backplane::Instance().At(slot).scripted[reg].fixed = value;
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_queue_reads(int32_t slot, uint32_t reg, const uint32_t *values,
                                         size_t count) {
    const BackplaneGuard guard;
    // A null pointer is accepted with a count of 0, which queues nothing.
    if (!ValidRegister(slot, reg) || (values == nullptr && count != 0)) {
        return CONTROL_BAD_ARGUMENT;
    }
    auto &queued = Backplane::Instance().At(slot).scripted[reg].queued;
    // Added behind what is left from earlier calls: queue 1 and 2, then 3, and reads give 1, 2, 3
    // before the fixed value or the module answers.
    queued.insert(queued.end(), values, values + count);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_clear_register(int32_t slot, uint32_t reg) {
    const BackplaneGuard guard;
    if (!ValidRegister(slot, reg)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Drops the queue and the fixed value together, so reads reach the module again; a register
    // without a script is no error.
    Backplane::Instance().At(slot).scripted.erase(reg);
    return CONTROL_OK;
}

void ULVEX_SIM_CALL ulvex_sim_set_slot_limit(int32_t limit) {
    const BackplaneGuard guard;
    Backplane::Instance().SetSlotLimit(limit);
}

size_t ULVEX_SIM_CALL ulvex_sim_trace_size(void) {
    const BackplaneGuard guard;
    return Backplane::Instance().GetTrace().Size();
}

int ULVEX_SIM_CALL ulvex_sim_trace_get(size_t index, ulvex_sim_access *out) {
    const BackplaneGuard guard;
    const auto &trace = Backplane::Instance().GetTrace();
    if (out == nullptr || index >= trace.Size()) {
        return CONTROL_BAD_ARGUMENT;
    }
    *out = trace.At(index);
    return CONTROL_OK;
}

size_t ULVEX_SIM_CALL ulvex_sim_trace_read(uint64_t *cursor, ulvex_sim_access *out, size_t capacity,
                                           uint64_t *missed) {
    const BackplaneGuard guard;
    // Here a bad argument looks like an empty read: the result is 0 and missed is left unwritten.
    if (cursor == nullptr || (out == nullptr && capacity != 0)) {
        return 0;
    }
    // Read needs somewhere to put the number lost even when the caller passes no missed.
    uint64_t lost = 0;
    const size_t count = Backplane::Instance().GetTrace().Read(*cursor, out, capacity, lost);
    if (missed != nullptr) {
        *missed = lost;
    }
    return count;
}

void ULVEX_SIM_CALL ulvex_sim_trace_clear(void) {
    const BackplaneGuard guard;
    Backplane::Instance().GetTrace().Clear();
}

void ULVEX_SIM_CALL ulvex_sim_trace_set_capacity(size_t capacity) {
    const BackplaneGuard guard;
    Backplane::Instance().GetTrace().SetCapacity(capacity);
}

uint64_t ULVEX_SIM_CALL ulvex_sim_trace_dropped(void) {
    const BackplaneGuard guard;
    return Backplane::Instance().GetTrace().Dropped();
}

int ULVEX_SIM_CALL ulvex_sim_trace_get_settings(ulvex_sim_trace_settings *out) {
    const BackplaneGuard guard;
    if (out == nullptr) {
        return CONTROL_BAD_ARGUMENT;
    }
    // All four settings come from one hold of the guard, so no access from another thread falls
    // between them.
    const auto &trace = Backplane::Instance().GetTrace();
    *out = {trace.Capacity(), trace.Enabled() ? 1 : 0, trace.Size(), trace.Dropped()};
    return CONTROL_OK;
}

void ULVEX_SIM_CALL ulvex_sim_trace_enable(int32_t on) {
    const BackplaneGuard guard;
    Backplane::Instance().GetTrace().SetEnabled(on != 0);
}

} // extern "C"
