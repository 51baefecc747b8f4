// One export call's port accesses, taken from the simulated backplane, and
// the checks that hold for every call: each access lies in the slot the
// call named and in its module's register window, and module checks and
// channel commits read as the drivers document them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ulvex_sim.h"

namespace kov::fuzz {

enum class Library { Pwm, Encoder };

struct Call {
    const char *name;
    Library library;
    int32_t slot;
    std::vector<ulvex_sim_access> trace;
};

// Takes (and clears) the trace of the call just made and checks its window.
Call Capture(const char *name, Library library, int32_t slot);

// Export calls captured since the process started.
uint64_t CapturedCalls();

// Prints the call, its trace and what failed, then aborts (a finding).
[[noreturn]] void Fail(const Call &call, const char *what);
inline void Expect(bool holds, const Call &call, const char *what) {
    if (!holds) {
        Fail(call, what);
    }
}

constexpr uint8_t Low8(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFFu);
}

// Register index of access at (Capture has checked that it lies in the slot).
uint32_t RegisterAt(const Call &call, size_t at);
// The access at is a read (write) of reg; false past the end.
bool IsReadAt(const Call &call, size_t at, uint32_t reg);
bool IsWriteAt(const Call &call, size_t at, uint32_t reg);
// Fails unless the access at is a read (write) of reg; returns its value.
uint32_t ExpectRead(const Call &call, size_t at, uint32_t reg);
uint32_t ExpectWrite(const Call &call, size_t at, uint32_t reg);
// Fails unless the trace ends at end.
void ExpectEnd(const Call &call, size_t end);

struct CheckOutcome {
    int32_t status; // 0 or the check's failure
    size_t end;     // index of the first access after the check
};

// The module check that must start at access from, with its outcome as the
// accesses show it: the slot test (no access), register 0 and its
// identification byte, the slot-limit query (encoder), the unit range.
CheckOutcome ModuleCheckAt(const Call &call, size_t from, int32_t unit);

// The call's own module check at the start of the trace. When it fails,
// the call must return its status and have made no other access.
CheckOutcome ExpectOwnCheck(const Call &call, int32_t result, int32_t unit);

} // namespace kov::fuzz
