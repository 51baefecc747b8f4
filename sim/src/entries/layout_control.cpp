// The control API's layout part (ulvex_sim.h): what each slot holds, its
// scripted reads and the slot limit.
#include "backplane_instance.h"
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
using ulvex::sim::TheBackplane;

namespace {

// Shared by the scripted register calls, which must pass it before they use At(slot).
bool ValidRegister(int32_t slot, uint32_t reg) {
    return Backplane::ValidSlot(slot) && reg < SLOT_WINDOW;
}

} // namespace

extern "C" {

void ULVEX_SIM_CALL ulvex_sim_reset(void) {
    const BackplaneGuard guard;
    TheBackplane().Reset();
}

int ULVEX_SIM_CALL ulvex_sim_place_module(int32_t slot, int32_t module) {
    const BackplaneGuard guard;
    // The kinds are listed one by one, so a new kind of module is refused until it is added here
    // as well as to MakeModule.
    if (!Backplane::ValidSlot(slot) ||
        (module != ULVEX_SIM_EMPTY && module != ULVEX_SIM_PWM && module != ULVEX_SIM_ENCODER)) {
        return CONTROL_BAD_ARGUMENT;
    }
    TheBackplane().Place(slot, MakeModule(module));
    return CONTROL_OK;
}

// The return value carries either a module kind or the error status. A valid slot without a module
// is no error and reports ULVEX_SIM_EMPTY.
int32_t ULVEX_SIM_CALL ulvex_sim_module_at(int32_t slot) {
    const BackplaneGuard guard;
    if (!Backplane::ValidSlot(slot)) {
        return CONTROL_BAD_ARGUMENT;
    }
    const auto &module = TheBackplane().At(slot).module;
    return module ? module->Kind() : ULVEX_SIM_EMPTY;
}

int ULVEX_SIM_CALL ulvex_sim_set_firmware_version(int32_t slot, uint8_t version) {
    const BackplaneGuard guard;
    // The slot must be tested first: the short circuit keeps At() from being called with an
    // invalid one.
    if (!Backplane::ValidSlot(slot) || !TheBackplane().At(slot).module) {
        return CONTROL_BAD_ARGUMENT;
    }
    TheBackplane().At(slot).module->SetFirmwareVersion(version);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_set_register(int32_t slot, uint32_t reg, uint32_t value) {
    const BackplaneGuard guard;
    if (!ValidRegister(slot, reg)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Replaces the fixed value alone; reads already queued for this register stay queued.
    TheBackplane().At(slot).scripted[reg].fixed = value;
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_queue_reads(int32_t slot, uint32_t reg, const uint32_t *values,
                                         size_t count) {
    const BackplaneGuard guard;
    // A null pointer is accepted when count is 0, which then adds nothing.
    if (!ValidRegister(slot, reg) || (values == nullptr && count != 0)) {
        return CONTROL_BAD_ARGUMENT;
    }
    auto &queued = TheBackplane().At(slot).scripted[reg].queued;
    // Added behind what is already waiting: queueing 1, 2 and then 3 leaves 1, 2, 3.
    queued.insert(queued.end(), values, values + count);
    return CONTROL_OK;
}

int ULVEX_SIM_CALL ulvex_sim_clear_register(int32_t slot, uint32_t reg) {
    const BackplaneGuard guard;
    if (!ValidRegister(slot, reg)) {
        return CONTROL_BAD_ARGUMENT;
    }
    // Drops the fixed value and the queued reads together. A register with nothing scripted also
    // gives CONTROL_OK.
    TheBackplane().At(slot).scripted.erase(reg);
    return CONTROL_OK;
}

void ULVEX_SIM_CALL ulvex_sim_set_slot_limit(int32_t limit) {
    const BackplaneGuard guard;
    TheBackplane().SetSlotLimit(limit);
}

} // extern "C"
