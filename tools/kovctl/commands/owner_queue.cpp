/*
 * Forwards queue work to the functions in theQueue, which SetOwnerQueue replaces as a whole; while
 * they are unset, opening gives 0 and pushing or closing does nothing.
 */
#include "commands/owner_queue.h"

#include <utility>

namespace kovctl {

namespace {

OwnerQueue theQueue;

} // namespace

uint64_t OpenOwnerQueue() {
    return theQueue.open == nullptr ? 0 : theQueue.open();
}

void PushToOwnerQueue(uint64_t queue, std::function<void()> work) {
    if (queue != 0 && theQueue.push != nullptr) {
        theQueue.push(queue, std::move(work));
    }
}

void CloseOwnerQueue(uint64_t queue) {
    if (queue != 0 && theQueue.close != nullptr) {
        theQueue.close(queue);
    }
}

void SetOwnerQueue(const OwnerQueue &queue) {
    theQueue = queue;
}

} // namespace kovctl
