// The simulated backplane: 8 slots, the slot-limit value, scripted reads and
// the trace. The SDK entries and the control API both act on one instance
// (backplane_instance.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "module.h"
#include "slot_addresses.h"
#include "timeline.h"
#include "trace.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

inline constexpr int32_t DEFAULT_SLOT_LIMIT = 7;
static_assert(SLOT_COUNT == static_cast<int32_t>(EventQueue::SLOTS));

struct ScriptedRead {
    std::deque<uint32_t> queued;
    std::optional<uint32_t> fixed;
};

struct Slot {
    std::unique_ptr<Module> module;
    // module's Kind(), or ULVEX_SIM_EMPTY: every access records it.
    int32_t kind = ULVEX_SIM_EMPTY;
    std::map<uint32_t, ScriptedRead> scripted;
};

class Backplane {
  public:
    // The SDK's port entries.
    int32_t PortRead(uint32_t address);
    void PortWrite(uint32_t address, uint32_t value);
    int32_t SlotLimitQuery();

    void Reset();
    static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < SLOT_COUNT; }
    // slot must be valid.
    Slot &At(int32_t slot) { return slots_[static_cast<std::size_t>(slot)]; }
    const Slot &At(int32_t slot) const { return slots_[static_cast<std::size_t>(slot)]; }
    void Place(int32_t slot, std::unique_ptr<Module> module);
    void SetSlotLimit(int32_t limit) { slotLimit_ = limit; }
    int32_t SlotLimit() const { return slotLimit_; }
    Trace &GetTrace() { return trace_; }
    Timeline &GetTimeline() { return timeline_; }
    const Timeline &GetTimeline() const { return timeline_; }

    // Moves virtual time on by microseconds, letting every module make its
    // changes in time order.
    void Advance(uint64_t microseconds);

    // A configuration found faulty at the first use, one fault a line, ""
    // when none. While one is pending, the first port access stops the
    // program (ULVEX_SIM_CONFIG_EXIT_STATUS), so that it never runs on a
    // layout other than the one asked for; Reset() and a configuration that
    // applies replace it.
    const std::string &PendingConfigError() const { return pendingConfigError_; }
    void SetPendingConfigError(std::string error) { pendingConfigError_ = std::move(error); }

  private:
    // A scripted value for a read of reg, taken from its queue if one is left.
    static std::optional<uint32_t> TakeScripted(Slot &slot, uint32_t reg);
    [[noreturn]] void StopForPendingConfig() const;

    // Declared first: modules refer to it until they are destroyed.
    Timeline timeline_;
    std::array<Slot, SLOT_COUNT> slots_;
    int32_t slotLimit_ = DEFAULT_SLOT_LIMIT;
    Trace trace_;
    std::string pendingConfigError_;
};

} // namespace ulvex::sim
