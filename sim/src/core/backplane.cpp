/*
 * Turns port reads and writes into slot accesses, records them in the trace, and drives the
 * modules through virtual time. LocateAddress maps an address to a slot and register; a read then
 * takes a scripted value if there is one, else asks the module, while a write goes to the module
 * alone. Modules schedule their changes in the shared timeline, which Advance works through. A
 * pending configuration error ends the process at the first port entry. Nothing here locks: the C
 * entry points hold BackplaneGuard.
 */
#include "backplane.h"

#include <cstdio>
#include <cstdlib>

#include "stop_notice.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {
// What a read gives when neither a script nor a module answers, or the address lies in no slot.
constexpr uint32_t EMPTY_READ = 0xFF;
}

void Backplane::StopForPendingConfig() const {
    std::string_view errors = pendingConfigError_;
    while (!errors.empty()) {
        // At the last line find gives npos, so substr takes the rest and errors becomes empty,
        // which ends the loop.
        const std::size_t end = errors.find('\n');
        const std::string_view line = errors.substr(0, end);
        (void)std::fprintf(stderr, "ulvex_sim: %.*s\n", static_cast<int>(line.size()), line.data());
        errors = end == std::string_view::npos ? std::string_view{} : errors.substr(end + 1);
    }
    (void)std::fprintf(stderr,
                       "ulvex_sim: " ULVEX_SIM_CONFIG_VARIABLE
                       " not applied: stopped at the first port access (exit status %d)\n",
                       ULVEX_SIM_CONFIG_EXIT_STATUS);
    TellStop(pendingConfigError_ + "\n" ULVEX_SIM_CONFIG_VARIABLE
                                   " not applied: stopped at the first port access");
    // What the program printed so far is kept; nothing else runs.
    (void)std::fflush(nullptr);
    std::_Exit(ULVEX_SIM_CONFIG_EXIT_STATUS);
}

int32_t Backplane::PortRead(uint32_t address) {
    if (!pendingConfigError_.empty()) {
        StopForPendingConfig();
    }
    uint32_t value = EMPTY_READ;
    int32_t module = ULVEX_SIM_EMPTY;
    if (const auto where = LocateAddress(address)) {
        Slot &slot = At(where->slot);
        module = slot.kind;
        // Most slots have no scripted reads: no look-up for them.
        const std::optional<uint32_t> scripted =
            slot.scripted.empty() ? std::nullopt : TakeScripted(slot, where->reg);
        // A script wins over the module, which then does not see the read, so side effects of its
        // Read do not happen.
        if (scripted) {
            value = *scripted;
        } else if (slot.module) {
            value = slot.module->Read(where->reg);
        }
    }
    trace_.Record(ULVEX_SIM_READ, address, value, module);
    return static_cast<int32_t>(value);
}

std::optional<uint32_t> Backplane::TakeScripted(Slot &slot, uint32_t reg) {
    const auto scripted = slot.scripted.find(reg);
    if (scripted == slot.scripted.end()) {
        return std::nullopt;
    }
    std::deque<uint32_t> &queued = scripted->second.queued;
    if (!queued.empty()) {
        const uint32_t value = queued.front();
        queued.pop_front();
        return value;
    }
    // The queue is spent: fixed now answers and is not used up. When it is unset, the empty
    // optional sends the read on to the module.
    return scripted->second.fixed;
}

void Backplane::PortWrite(uint32_t address, uint32_t value) {
    if (!pendingConfigError_.empty()) {
        StopForPendingConfig();
    }
    const auto where = LocateAddress(address);
    Slot *slot = where ? &At(where->slot) : nullptr;
    // Recorded before Write, so TraceNote sees the registers as they stood before this value.
    trace_.Record(ULVEX_SIM_WRITE, address, value,
                  slot != nullptr && slot->module
                      ? slot->kind | slot->module->TraceNote(where->reg, value)
                      : ULVEX_SIM_EMPTY);
    if (slot != nullptr && slot->module) {
        slot->module->Write(where->reg, value);
    }
}

int32_t Backplane::SlotLimitQuery() {
    if (!pendingConfigError_.empty()) {
        StopForPendingConfig();
    }
    trace_.Record(ULVEX_SIM_SLOT_LIMIT, 0, static_cast<uint32_t>(slotLimit_));
    return slotLimit_;
}

void Backplane::Reset() {
    // Modules are destroyed while the timeline still holds their entries, and only then is it
    // reset.
    slots_ = {};
    slotLimit_ = DEFAULT_SLOT_LIMIT;
    trace_.Clear();
    trace_.SetSink(nullptr);
    trace_.SetEnabled(true);
    timeline_.Reset();
    pendingConfigError_.clear();
}

void Backplane::Place(int32_t slot, std::unique_ptr<Module> module) {
    // The module leaving goes first, so that nothing it does on its way out
    // (its outputs going low, its changes unscheduled) touches the new one.
    At(slot) = Slot{};
    if (module) {
        module->Attach(timeline_, slot);
        At(slot).kind = module->Kind();
    }
    At(slot).module = std::move(module);
}

void Backplane::Advance(uint64_t microseconds) {
    const uint64_t now = timeline_.Now();
    // Capped without overflow at NEVER - 1, since NEVER marks no event: with now at NEVER - 11, a
    // step of 100 exceeds the 10 left and end becomes NEVER - 1.
    const uint64_t end = microseconds > NEVER - 1 - now ? NEVER - 1 : now + microseconds;
    // A trace file has each access's time beside it: the models keep every
    // change in its place for it too.
    timeline_.SetWatchedElsewhere(trace_.Sink() != nullptr);
    for (Slot &slot : slots_) {
        if (slot.module) {
            slot.module->BeginAdvance();
        }
    }
    // RunEvents schedules the module's next change, so one module can come up many times before
    // end.
    while (const auto event = timeline_.NextDue(end)) {
        if (Module *module = At(event->slot).module.get()) {
            module->RunEvents();
        }
        timeline_.Done(*event);
    }
    timeline_.MoveTo(end);
    for (Slot &slot : slots_) {
        if (slot.module) {
            slot.module->EndAdvance();
        }
    }
}

} // namespace ulvex::sim
