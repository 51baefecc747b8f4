// One lock per slot, so that each export's register sequence on a module,
// with the update of the library's table that goes with it, runs as one
// unit: no call on another thread for the same slot comes in between.
// Calls on different slots do not wait for each other.
//
// The lock is recursive: a thread that holds a slot may take it again (an
// export whose body runs another export's). It needs no set-up: the lock
// table is static and starts free, so loading and unloading a library do
// nothing for it, and it creates no kernel object.
//
// The SDK's port functions are taken to be safe to call for different slots
// at once; these locks serialise only the calls on one slot, within one
// process.
#pragma once

#include <cstdint>

#include "slot_address.h"

namespace kov {

// slot must be 0 to 7.
void LockSlot(int32_t slot);
void UnlockSlot(int32_t slot);

// Holds the lock of slot for its lifetime. A slot out of range takes no
// lock: such a call fails its slot test before any register access.
class SlotGuard {
  public:
    explicit SlotGuard(int32_t slot) : slot_(slot >= 0 && slot < SLOT_COUNT ? slot : NO_SLOT) {
        if (slot_ != NO_SLOT) {
            LockSlot(slot_);
        }
    }
    ~SlotGuard() {
        if (slot_ != NO_SLOT) {
            UnlockSlot(slot_);
        }
    }
    SlotGuard(const SlotGuard &) = delete;
    SlotGuard &operator=(const SlotGuard &) = delete;
    SlotGuard(SlotGuard &&) = delete;
    SlotGuard &operator=(SlotGuard &&) = delete;

  private:
    static constexpr int32_t NO_SLOT = -1;
    int32_t slot_;
};

} // namespace kov
