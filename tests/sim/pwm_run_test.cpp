// The PWM module's changes made as one run per channel at the end of each
// advance, while nothing watches them, against the same changes made one by
// one in time order with every module's, as while the record watches: random
// scripts of register writes, trigger edges and advances over eight modules,
// the outputs and every channel's state compared after each advance.
#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "backplane.h"
#include "pwm_module.h"
#include "pwm_register_map.h"
#include "session_state.h"

namespace ulvex::sim {
namespace {

constexpr int32_t MODULES = 8;

// A backplane with a PWM module in every slot.
struct Bench {
    Backplane backplane;

    Bench() {
        for (int32_t slot = 0; slot < MODULES; ++slot) {
            backplane.Place(slot, std::make_unique<PwmModule>());
        }
        backplane.GetTrace().SetEnabled(false);
    }
    PwmModule &Pwm(int32_t slot) { return static_cast<PwmModule &>(*backplane.At(slot).module); }
    void Write(int32_t slot, uint32_t reg, uint32_t value) {
        backplane.PortWrite(
            ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN * static_cast<uint32_t>(slot) + reg, value);
    }
    // Advances with the record on (every change made one by one) or off.
    void Advance(uint64_t microseconds, bool watched) {
        Timeline &timeline = backplane.GetTimeline();
        if (watched) {
            timeline.StartRecording(4096);
        }
        ASSERT_EQ(timeline.ChangesWatched(), watched);
        backplane.Advance(microseconds);
        if (watched) {
            timeline.StopRecording();
        }
    }
};

// One step of a script, made the same on every bench.
struct Script {
    std::mt19937 random;

    explicit Script(uint32_t seed) : random(seed) {}
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(random() % bound); }

    // A short count most of the time, so that many periods fall in an
    // advance; 0 and long ones now and then.
    uint8_t CountByte(bool high) {
        const uint32_t pick = Below(10);
        if (high) {
            return static_cast<uint8_t>(pick == 0 ? Below(256) : 0);
        }
        return static_cast<uint8_t>(pick == 0 ? 0 : Below(40));
    }

    template <std::size_t N> void Step(std::array<Bench *, N> &benches) {
        const auto slot = static_cast<int32_t>(Below(MODULES));
        const auto channel = Below(8);
        const auto write = [&](uint32_t reg, uint32_t value) {
            for (Bench *bench : benches) {
                bench->Write(slot, reg, value);
            }
        };
        using namespace pwm_map;
        const auto reg = [](PwmChannelRegister r) {
            return REG_FIRST_CHANNEL + static_cast<uint32_t>(r);
        };
        switch (Below(12)) {
        case 0:
        case 1:
        case 2: // a channel's counts
            write(REG_SELECT, 1u << channel);
            write(reg(PwmChannelRegister::HighCountLow), CountByte(false));
            write(reg(PwmChannelRegister::HighCountHigh), CountByte(true));
            write(reg(PwmChannelRegister::LowCountLow), CountByte(false));
            write(reg(PwmChannelRegister::LowCountHigh), CountByte(true));
            break;
        case 3: // its burst count, configuration (enable mostly set) and start
            write(REG_SELECT, 1u << channel);
            write(reg(PwmChannelRegister::BurstCountLow), Below(6));
            write(reg(PwmChannelRegister::BurstCountHigh), Below(8) == 0 ? 1 : 0);
            write(reg(PwmChannelRegister::Config),
                  Below(4) | (Below(6) != 0 ? 0x08u : 0u) | (Below(3) == 0 ? 0x10u : 0u));
            write(reg(PwmChannelRegister::Start), 0);
            break;
        case 4:
        case 5: // a start of one channel
            write(REG_SELECT, 1u << channel);
            write(reg(PwmChannelRegister::Start), 0);
            break;
        case 6: // the sync group
            write(REG_SYNC_GROUP, Below(256));
            write(Below(4) == 0 ? REG_SYNC_STOP : REG_SYNC_START, 0);
            break;
        case 7: // the trigger masks and an edge of the trigger
            write(REG_TRIGGER_MODE1, Below(256));
            write(REG_TRIGGER_MODE2, Below(256));
            for (Bench *bench : benches) {
                bench->Pwm(slot).SetTrigger(!bench->Pwm(slot).Output(0).Running());
            }
            break;
        case 8: { // what a pair holding 0 lasts
            const auto zero =
                Below(2) == 0 ? pwm_rules::ZeroPair::Empty : pwm_rules::ZeroPair::Full;
            for (Bench *bench : benches) {
                bench->Pwm(slot).SetZeroPair(zero);
            }
            break;
        }
        case 9:
            if (Below(8) == 0) {
                write(REG_INIT, 0);
            }
            break;
        default: // nothing but the advance
            break;
        }
    }
};

void ExpectSame(Bench &reference, Bench &other, int step) {
    const Timeline &want = reference.backplane.GetTimeline();
    const Timeline &got = other.backplane.GetTimeline();
    ASSERT_EQ(got.Now(), want.Now());
    for (int32_t slot = 0; slot < MODULES; ++slot) {
        for (int32_t channel = 0; channel < 8; ++channel) {
            const PwmWaveform &a = reference.Pwm(slot).Output(channel);
            const PwmWaveform &b = other.Pwm(slot).Output(channel);
            ASSERT_EQ(b.Running(), a.Running()) << step << " " << slot << " " << channel;
            ASSERT_EQ(b.Level(), a.Level()) << step << " " << slot << " " << channel;
            ASSERT_EQ(b.NextEvent(), a.NextEvent()) << step << " " << slot << " " << channel;
        }
    }
    // Every signal, inputs and trigger too, in the order both named them.
    for (SignalId id = 0; id < 17 * MODULES; ++id) {
        ASSERT_EQ(got.Value(id), want.Value(id)) << step << " signal " << id;
    }
    // And all the rest a session file keeps (bursts' pulses left, ...).
    ASSERT_EQ(SaveState(other.backplane), SaveState(reference.backplane)) << step;
}

TEST(PwmRunTest, ChannelsRunAtTheEndOfAnAdvanceAsChangeByChangeInTimeOrder) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Always watched, never watched, and watched in every third advance.
        auto watched = std::make_unique<Bench>();
        auto unwatched = std::make_unique<Bench>();
        auto alternating = std::make_unique<Bench>();
        std::array<Bench *, 3> benches{watched.get(), unwatched.get(), alternating.get()};
        Script script(seed);
        for (int step = 0; step < 400; ++step) {
            script.Step(benches);
            const uint32_t kind = script.Below(10);
            const uint64_t advance = kind == 0 ? 0 : kind < 8 ? script.Below(600) : 8000;
            watched->Advance(advance, true);
            unwatched->Advance(advance, false);
            alternating->Advance(advance, step % 3 == 0);
            ExpectSame(*watched, *unwatched, step);
            ExpectSame(*watched, *alternating, step);
            if (HasFatalFailure()) {
                FAIL() << "seed " << seed;
            }
        }
    }
}

// The same over advances of up to a second and a half, up to tens of
// thousands of periods each (a run passes over whole periods at once),
// bursts ending in them.
TEST(PwmRunTest, LongAdvancesOfShortPeriodsAsChangeByChange) {
    for (uint32_t seed = 11; seed <= 13; ++seed) {
        auto watched = std::make_unique<Bench>();
        auto unwatched = std::make_unique<Bench>();
        std::array<Bench *, 2> benches{watched.get(), unwatched.get()};
        Script script(seed);
        for (int step = 0; step < 60; ++step) {
            script.Step(benches);
            const uint64_t advance =
                script.Below(4) == 0 ? script.Below(1500000) : script.Below(2000);
            watched->Advance(advance, true);
            unwatched->Advance(advance, false);
            ExpectSame(*watched, *unwatched, step);
            if (HasFatalFailure()) {
                FAIL() << "seed " << seed;
            }
        }
    }
}

// Periods of seconds over advances longer than 2^30 us, which a run makes
// in parts, and up to the last 2^32 us of the clock, where each change is
// made on its own.
TEST(PwmRunTest, LongAdvancesAndTheEndOfTheClock) {
    Bench watched;
    Bench unwatched;
    std::array<Bench *, 2> benches{&watched, &unwatched};
    using namespace pwm_map;
    const auto reg = [](PwmChannelRegister r) {
        return REG_FIRST_CHANNEL + static_cast<uint32_t>(r);
    };
    // Channel n: counts of 0xFFFF >> n at prescaler 7, channel 3 in bursts
    // of 300 pulses.
    const auto start = [&](Bench &bench) {
        for (uint32_t channel = 0; channel < 8; ++channel) {
            const uint32_t count = 0xFFFFu >> channel;
            bench.Write(0, REG_SELECT, 1u << channel);
            bench.Write(0, reg(PwmChannelRegister::HighCountLow), count & 0xFFu);
            bench.Write(0, reg(PwmChannelRegister::HighCountHigh), count >> 8);
            bench.Write(0, reg(PwmChannelRegister::LowCountLow), (count / 3) & 0xFFu);
            bench.Write(0, reg(PwmChannelRegister::LowCountHigh), (count / 3) >> 8);
            bench.Write(0, reg(PwmChannelRegister::BurstCountLow), 300 & 0xFF);
            bench.Write(0, reg(PwmChannelRegister::BurstCountHigh), 300 >> 8);
            bench.Write(0, reg(PwmChannelRegister::Config), channel == 3 ? 0x1F : 0x0F);
            bench.Write(0, reg(PwmChannelRegister::Start), 0);
        }
    };
    const uint64_t part = uint64_t{1} << 30;
    const std::array<uint64_t, 3> advances{3 * part + 12345, 2 * part - 1, 5 * part};
    for (Bench *bench : benches) {
        start(*bench);
    }
    int step = 0;
    for (const uint64_t advance : advances) {
        watched.Advance(advance, true);
        unwatched.Advance(advance, false);
        ExpectSame(watched, unwatched, step++);
    }
    // Stopped while the clock moves to 2^33 us before its end, then started
    // again and run to 2^31 us before it, the last 5 * 2^30 us change by
    // change.
    for (Bench *bench : benches) {
        bench->Write(0, REG_INIT, 0);
        bench->Advance(NEVER - (uint64_t{1} << 33) - bench->backplane.GetTimeline().Now(), false);
        start(*bench);
    }
    for (const uint64_t advance : {part + 7, 2 * part - 7, 3 * part}) {
        watched.Advance(advance, true);
        unwatched.Advance(advance, false);
        ExpectSame(watched, unwatched, step++);
    }
    // Running into the clock's last microsecond: the change due there ends
    // the advance (it used to fall due again at once, for ever), and the
    // clock stays there.
    for (int round = 0; round < 2; ++round) {
        watched.Advance(NEVER, true);
        unwatched.Advance(NEVER, false);
        ExpectSame(watched, unwatched, step++);
        EXPECT_EQ(watched.backplane.GetTimeline().Now(), NEVER - 1);
    }
}

} // namespace
} // namespace ulvex::sim
