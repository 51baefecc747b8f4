// Work that a command running inside a session's owner (owner/) hands to
// the owner's one queue of commands, to run after what came before it: the
// panel's steps of the clock and its trigger pulses. Two pieces of work of
// one queue never run one inside the other; each runs whole, and other
// clients' commands run in its slices' pauses as in any long command's.
#pragma once

#include <cstdint>
#include <functional>

namespace kovctl {

struct OwnerQueue {
    // A queue for the command running now, or 0 outside an owner.
    uint64_t (*open)() = nullptr;
    void (*push)(uint64_t queue, std::function<void()> work) = nullptr;
    // Drops what is still queued; before the work's objects go.
    void (*close)(uint64_t queue) = nullptr;
};

// 0 outside an owner: the caller runs the work itself.
uint64_t OpenOwnerQueue();
void PushToOwnerQueue(uint64_t queue, std::function<void()> work);
void CloseOwnerQueue(uint64_t queue);
void SetOwnerQueue(const OwnerQueue &queue);

} // namespace kovctl
