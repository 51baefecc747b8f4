// A watch through the owner: the client repeats one sample command per
// interval, so that each sample (and the clock's advance before it) is a
// command like any other. What one sample needs from the one before (the
// encoder's 64-bit position, the wall clock's start) travels as text.
#pragma once

#include <cstdint>
#include <string>

namespace kovctl {

struct WatchStep {
    uint64_t index = 0; // 0: the first sample, which announces and advances nothing
    std::string state;  // from the sample before; the next one's on return
    // Set by the sample: whether another follows, and after how long.
    bool more = false;
    uint64_t intervalMs = 0;
};

// The sample the running command is to take, or null when it runs as a
// whole watch (in-process, or in a script): what the source set by the
// owner (owner/) answers.
WatchStep *ActiveWatchStep();
void SetWatchStepSource(WatchStep *(*source)());

} // namespace kovctl
