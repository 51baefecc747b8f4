// The per-slot lock: recursive for its holder, exclusive against other
// threads on the same slot, and no barrier between different slots.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "slot_lock.h"

namespace kov {
namespace {

using namespace std::chrono_literals;

// Long enough for a thread that could take the lock to have taken it.
constexpr auto GRACE = 50ms;

// Takes slot on a thread of its own and notes when it holds it.
class Contender {
  public:
    explicit Contender(int32_t slot)
        : thread_([this, slot] {
              const SlotGuard guard(slot);
              holds_ = true;
          }) {}
    ~Contender() { thread_.join(); }
    Contender(const Contender &) = delete;
    Contender &operator=(const Contender &) = delete;
    Contender(Contender &&) = delete;
    Contender &operator=(Contender &&) = delete;

    bool Holds() const { return holds_.load(); }
    // Waits until it has held the slot (at most a few seconds).
    bool GotIt() const {
        for (int i = 0; i < 500 && !Holds(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return Holds();
    }

  private:
    std::atomic<bool> holds_{false};
    std::thread thread_;
};

TEST(SlotLockTest, TheHolderTakesItAgainAndOthersWaitForTheOutermostRelease) {
    LockSlot(3);
    LockSlot(3); // an export's body run from within another's
    Contender other(3);
    std::this_thread::sleep_for(GRACE);
    EXPECT_FALSE(other.Holds());
    UnlockSlot(3);
    std::this_thread::sleep_for(GRACE);
    EXPECT_FALSE(other.Holds()) << "released at the inner unlock";
    UnlockSlot(3);
    EXPECT_TRUE(other.GotIt());
}

TEST(SlotLockTest, OtherSlotsDoNotWait) {
    const SlotGuard held(5);
    Contender other(6);
    EXPECT_TRUE(other.GotIt());
}

TEST(SlotLockTest, ASlotOutOfRangeTakesNoLock) {
    // Both guards on one thread, and a contender for every slot: none waits.
    const SlotGuard below(-1);
    const SlotGuard above(SLOT_COUNT);
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        Contender other(slot);
        EXPECT_TRUE(other.GotIt()) << "slot " << slot;
    }
}

} // namespace
} // namespace kov
