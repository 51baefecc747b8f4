// A module model: what a simulated module does with reads and writes of its
// registers, and what it does on its own as virtual time passes. One
// subclass per kind of module.
#pragma once

#include <cstdint>

#include "timeline.h"

namespace ulvex::sim {

class Module {
  public:
    virtual ~Module() = default;

    virtual int32_t Kind() const = 0;
    // reg is the index inside the slot's window; the result is 8 bits.
    virtual uint8_t Read(uint32_t reg) = 0;
    // value is what the caller passed; a register keeps its low 8 bits.
    virtual void Write(uint32_t reg, uint32_t value) = 0;
    virtual void SetFirmwareVersion(uint8_t version) = 0;

    // Called once, when the module is placed into slot: the module names its
    // signals and keeps the timeline, where it schedules the next change it
    // makes on its own (Timeline::Schedule with this slot) whenever that
    // time may have changed.
    virtual void Attach(Timeline &timeline, int32_t slot) {
        (void)timeline;
        (void)slot;
    }
    // Makes the changes due now (the time last scheduled) and schedules the
    // next.
    virtual void RunEvents() {}
    // Called as the backplane starts to advance time and once it has moved
    // the clock to the end: a model that makes runs of changes at once
    // while nothing watches them (Timeline::ChangesWatched) chooses how to
    // go on at the start, and catches up to the clock at the end, so that
    // between advances it always stands as if it had made every change.
    virtual void BeginAdvance() {}
    virtual void EndAdvance() {}
    // What the trace should note of a write of value to reg, made now, for
    // the decoder: TRACE_NOTE_* bits, 0 for nothing.
    virtual int32_t TraceNote(uint32_t reg, uint32_t value) const {
        (void)reg;
        (void)value;
        return 0;
    }
};

// A trace entry keeps the module's kind (enum ulvex_sim_module) in its low
// byte and these notes above it.
inline constexpr int32_t TRACE_KIND_MASK = 0xFF;
// A write that left a PWM count register pair holding 0 ...
inline constexpr int32_t TRACE_NOTE_ZERO_PAIR = 0x100;
// ... in a module that reads such a pair as 65,536 counts (else as 0 us).
inline constexpr int32_t TRACE_NOTE_ZERO_FULL = 0x200;

inline constexpr uint8_t Low8(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFFu);
}

} // namespace ulvex::sim
