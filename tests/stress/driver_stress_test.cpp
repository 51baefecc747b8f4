// Both drivers driven from several threads at once. Each worker owns some
// channels of two PWM modules and some axes of two encoder modules and makes
// random calls of every channel and axis export on them; one more thread
// makes the module-wide reads all along. Afterwards every call's answer, and
// every channel's and axis's state on the modules, must be what the same
// calls give when made one after another from one thread: no call lands on
// another's channel, no mask bit is lost, no channel selection fails.
#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

constexpr std::array<int32_t, 2> PWM_SLOTS = {1, 2};
constexpr std::array<int32_t, 2> ENCODER_SLOTS = {4, 5};
constexpr int32_t CHANNELS = 8;
// Six axes over both encoder modules do not divide evenly by four workers: workers 0 and 1 get two
// each, workers 2 and 3 one each.
constexpr int32_t AXES = 3;
constexpr int32_t WORKERS = 4;
constexpr int CALLS_PER_WORKER = 3000;
// Set on both PWM modules in SetUpModules and expected back by ModuleWideReads in each answer.
constexpr uint8_t INPUT_LINES = 0xA5;
constexpr int16_t CHANNEL_SELECT_FAILED = -4;

// What a call answered: its status and its out-value, if it has one.
struct Answer {
    int32_t status;
    // Stays 0 for an export without an out-value, so the comparison then rests on the status
    // alone.
    int32_t out;
    bool operator==(const Answer &) const = default;
};

// Both ends are included, as std::uniform_int_distribution takes them. An argument the export does
// not have is given {0, 0} and is drawn as 0.
struct Range {
    uint32_t low;
    uint32_t high;
};

enum class Unit : uint8_t { CHANNEL, AXIS };

// One export for one channel or axis, with the ranges its arguments are
// drawn from.
struct ExportCase {
    const char *name;
    Unit unit;
    Range first;
    Range second;
    // A plain function pointer is enough because the lambdas capture nothing. It gives exports
    // with different parameters one shape, so that a call can be stored as data and made again.
    Answer (*call)(int32_t slot, int32_t unit, uint32_t first, uint32_t second);
};

int32_t Signed(uint32_t value) {
    return static_cast<int32_t>(value);
}

// DrawCalls picks by index, so adding, removing or moving an entry changes which calls the seeds
// give. The size has to follow the number of entries: a size too large would leave entries with a
// null call. Some ranges run past 16 bits, up to 70000, so that calls with counts too large for a
// 16-bit register are drawn as well; no particular answer is expected of them, only the same one
// in both runs.
const std::array<ExportCase, 19> EXPORTS = {{
    {.name = "SetPWMDuty", .unit = Unit::CHANNEL, .first = {1, 50000}, .second = {0, 100},
     .call = [](int32_t s, int32_t c, uint32_t f, uint32_t d) {
         return Answer{kov_Varnel_SetPWMDuty(s, c, f, d), 0};
     }},
    {.name = "SetPWMDutyCount", .unit = Unit::CHANNEL, .first = {0, 70000}, .second = {0, 70000},
     .call = [](int32_t s, int32_t c, uint32_t h, uint32_t l) {
         return Answer{kov_Varnel_SetPWMDutyCount(s, c, h, l), 0};
     }},
    {.name = "SetPWMDutyDeci", .unit = Unit::CHANNEL, .first = {1, 500000}, .second = {0, 1000},
     .call = [](int32_t s, int32_t c, uint32_t f, uint32_t d) {
         return Answer{kov_Varnel_SetPWMDutyDeci(s, c, f, d), 0};
     }},
    {.name = "SetPWMDutyFloat", .unit = Unit::CHANNEL, .first = {1, 500000}, .second = {0, 1000},
     .call = [](int32_t s, int32_t c, uint32_t f, uint32_t d) {
         // The drawn numbers are tenths, as for SetPWMDutyDeci: 1234 becomes 123.4, and the duty
         // runs from 0.0 to 100.0.
         return Answer{kov_Varnel_SetPWMDutyFloat(s, c, static_cast<float>(f) / 10.0F,
                                                  static_cast<float>(d) / 10.0F),
                       0};
     }},
    {.name = "SetBurstCount", .unit = Unit::CHANNEL, .first = {0, 70000}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t n, uint32_t) {
         return Answer{kov_Varnel_SetBurstCount(s, c, n), 0};
     }},
    {.name = "SetPWMCountMode", .unit = Unit::CHANNEL, .first = {0, 1}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t m, uint32_t) {
         return Answer{kov_Varnel_SetPWMCountMode(s, c, Signed(m)), 0};
     }},
    {.name = "PWMStart", .unit = Unit::CHANNEL, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t, uint32_t) {
         return Answer{kov_Varnel_PWMStart(s, c), 0};
     }},
    {.name = "PWMStop", .unit = Unit::CHANNEL, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t, uint32_t) {
         return Answer{kov_Varnel_PWMStop(s, c), 0};
     }},
    {.name = "SetSyncChannel", .unit = Unit::CHANNEL, .first = {0, 1}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t f, uint32_t) {
         return Answer{kov_Varnel_SetSyncChannel(s, c, Signed(f)), 0};
     }},
    {.name = "SetHardwareTrigChannel", .unit = Unit::CHANNEL, .first = {0, 2}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t m, uint32_t) {
         return Answer{kov_Varnel_SetHardwareTrigChannel(s, c, Signed(m)), 0};
     }},
    {.name = "GetHardwareTrigChannel", .unit = Unit::CHANNEL, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t c, uint32_t, uint32_t) {
         // The start value is none the call should give, so an out-value left unwritten shows in
         // the answer. The other reading exports below start theirs in the same way.
         int32_t mode = -9;
         const int16_t status = kov_Varnel_GetHardwareTrigChannel(s, c, &mode);
         return Answer{status, mode};
     }},
    {.name = "SetMode", .unit = Unit::AXIS, .first = {1, 3}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t m, uint32_t) {
         return Answer{kov_Ostrin_SetMode(s, a, Signed(m)), 0};
     }},
    {.name = "GetMode", .unit = Unit::AXIS, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t, uint32_t) {
         int32_t mode = -9;
         const int32_t status = kov_Ostrin_GetMode(s, a, &mode);
         return Answer{status, mode};
     }},
    {.name = "SetXOR", .unit = Unit::AXIS, .first = {0, 1}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t x, uint32_t) {
         return Answer{kov_Ostrin_SetXOR(s, a, Signed(x)), 0};
     }},
    {.name = "GetXOR", .unit = Unit::AXIS, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t, uint32_t) {
         int32_t value = -9;
         const int32_t status = kov_Ostrin_GetXOR(s, a, &value);
         return Answer{status, value};
     }},
    {.name = "ResetEncoder", .unit = Unit::AXIS, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t, uint32_t) {
         return Answer{kov_Ostrin_ResetEncoder(s, a), 0};
     }},
    {.name = "Read32BitEncoder", .unit = Unit::AXIS, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t, uint32_t) {
         uint32_t count = 0xDEADBEEF;
         const int32_t status = kov_Ostrin_Read32BitEncoder(s, a, &count);
         return Answer{status, Signed(count)};
     }},
    {.name = "GetLineStatus", .unit = Unit::AXIS, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t, uint32_t) {
         int32_t first = -9;
         int32_t second = -9;
         int32_t index = -9;
         const int32_t status = kov_Ostrin_GetLineStatus(s, a, &first, &second, &index);
         // Packs three line levels into the one out-value: levels 1, 0, 1 give 101. As long as
         // each level is 0 or 1, different levels give different numbers.
         return Answer{status, first * 100 + second * 10 + index};
     }},
    {.name = "GetIndex", .unit = Unit::AXIS, .first = {0, 0}, .second = {0, 0},
     .call = [](int32_t s, int32_t a, uint32_t, uint32_t) {
         int32_t index = -9;
         const int32_t status = kov_Ostrin_GetIndex(s, a, &index);
         return Answer{status, index};
     }},
}};

struct Target {
    int32_t slot;
    int32_t unit;
};

struct Call {
    std::size_t exportIndex;
    Target target;
    uint32_t first;
    uint32_t second;
    // Filled in by the worker thread during the threaded run; the later run from one thread
    // compares with it and leaves it as it is.
    Answer answer;
};

// Both runs go through here with the same stored arguments, so a difference in the answers cannot
// come from how the call was made.
Answer Make(const Call &call) {
    return EXPORTS[call.exportIndex].call(call.target.slot, call.target.unit, call.first,
                                          call.second);
}

// Worker w owns channels w and w + 4 of each PWM module, and every fourth
// axis counted over both encoder modules, starting at w.
struct Owned {
    std::vector<Target> channels;
    std::vector<Target> axes;
};

// No channel or axis has two owners, which is what makes the order between workers irrelevant to
// the expected result. Worker 1, for example, gets channels 1 and 5 of slots 1 and 2, and the axis
// numbers 1 and 5: slot 4 axis 1 (1 / 3 = 0, 1 % 3 = 1) and slot 5 axis 2 (5 / 3 = 1, 5 % 3 = 2).
Owned OwnedBy(int32_t worker) {
    Owned owned;
    for (const int32_t slot : PWM_SLOTS) {
        for (int32_t channel = worker; channel < CHANNELS; channel += WORKERS) {
            owned.channels.push_back({slot, channel});
        }
    }
    for (int32_t n = worker; n < static_cast<int32_t>(ENCODER_SLOTS.size()) * AXES; n += WORKERS) {
        owned.axes.push_back({ENCODER_SLOTS[static_cast<std::size_t>(n / AXES)], n % AXES});
    }
    return owned;
}

// The calls a worker makes, drawn from a seed of its own.
std::vector<Call> DrawCalls(int32_t worker) {
    const Owned owned = OwnedBy(worker);
    // A fixed seed per worker repeats the same calls from run to run with the same standard
    // library, while the workers' sequences differ from each other.
    std::mt19937 random(0x5EED0000U + static_cast<uint32_t>(worker));
    std::uniform_int_distribution<std::size_t> pickExport(0, EXPORTS.size() - 1);
    std::vector<Call> calls;
    calls.reserve(CALLS_PER_WORKER);
    while (calls.size() < CALLS_PER_WORKER) {
        const std::size_t index = pickExport(random);
        const ExportCase &export_case = EXPORTS[index];
        const std::vector<Target> &targets =
            export_case.unit == Unit::CHANNEL ? owned.channels : owned.axes;
        // Every worker has axes with the present constants. With more workers than axes some would
        // have none, and the modulo below would divide by zero. A skipped draw does not count
        // towards the total.
        if (targets.empty()) {
            continue;
        }
        const Target target = targets[random() % targets.size()];
        const auto draw = [&random](Range range) {
            return std::uniform_int_distribution<uint32_t>(range.low, range.high)(random);
        };
        const uint32_t first = draw(export_case.first);
        const uint32_t second = draw(export_case.second);
        calls.push_back({index, target, first, second, {}});
    }
    return calls;
}

// What the modules hold of every channel and axis.
struct ModuleState {
    std::vector<ulvex_sim_pwm_channel> channels;
    std::vector<ulvex_sim_pwm_masks> masks;
    std::vector<uint8_t> axisConfig; // bits 0-2 of each axis's control byte
};

// Has to run while no other thread makes calls, or it would mix states of different moments. The
// order, slot by slot and unit by unit, is the one SameState turns an index back into a slot and
// unit by.
ModuleState ReadModules() {
    ModuleState state;
    for (const int32_t slot : PWM_SLOTS) {
        for (int32_t channel = 0; channel < CHANNELS; ++channel) {
            ulvex_sim_pwm_channel latched{};
            EXPECT_EQ(ulvex_sim_pwm_get_channel(slot, channel, &latched), 0);
            latched.starts = 0; // starts are counted per call, not the channel's state
            state.channels.push_back(latched);
        }
        ulvex_sim_pwm_masks masks{};
        EXPECT_EQ(ulvex_sim_pwm_get_masks(slot, &masks), 0);
        masks.selection = 0; // whichever channel came last
        masks.sync_starts = 0;
        masks.sync_stops = 0;
        state.masks.push_back(masks);
    }
    for (const int32_t slot : ENCODER_SLOTS) {
        for (int32_t axis = 0; axis < AXES; ++axis) {
            // The control bytes of axes 0, 1 and 2 are registers 1, 6 and 11. Read directly and
            // not through the driver, they show what the module holds, whatever the driver
            // believes. The mask below drops the line levels that share the byte.
            const auto control = static_cast<uint32_t>(
                _kov_inp(Address(slot, 5U * static_cast<uint32_t>(axis) + 1U)));
            state.axisConfig.push_back(static_cast<uint8_t>(control & 0x07U));
        }
    }
    return state;
}

// A fresh backplane with the modules, and every channel and axis record
// brought to one known state, so the run and its replay start alike.
void SetUpModules() {
    // The reset comes first because it would undo what is set up after it. The driver calls follow
    // the placing of each module, since they need one in the slot to answer 0.
    ulvex_sim_reset();
    for (const int32_t slot : PWM_SLOTS) {
        ulvex_sim_place_module(slot, ULVEX_SIM_PWM);
        ulvex_sim_pwm_set_inputs(slot, INPUT_LINES);
        for (int32_t channel = 0; channel < CHANNELS; ++channel) {
            ASSERT_EQ(kov_Varnel_SetPWMDutyCount(slot, channel, 100, 100), 0);
            ASSERT_EQ(kov_Varnel_SetPWMCountMode(slot, channel, 0), 0);
            ASSERT_EQ(kov_Varnel_PWMStop(slot, channel), 0);
        }
    }
    for (const int32_t slot : ENCODER_SLOTS) {
        ulvex_sim_place_module(slot, ULVEX_SIM_ENCODER);
        for (int32_t axis = 0; axis < AXES; ++axis) {
            ASSERT_EQ(kov_Ostrin_SetMode(slot, axis, KOV_OSTRIN_MODE_CW_CCW), 0);
            ASSERT_EQ(kov_Ostrin_SetXOR(slot, axis, 0), 0);
        }
    }
}

// The module-wide calls, until stop; counts every answer that is not the
// one expected.
int ModuleWideReads(const std::atomic<bool> &stop) {
    int wrong = 0;
    while (!stop.load()) {
        for (const int32_t slot : PWM_SLOTS) {
            // Starts at a value the inputs cannot give, so a call that answers 0 without writing
            // the lines is counted as wrong.
            int32_t lines = -1;
            wrong += kov_Varnel_GetDI(slot, &lines, nullptr) != 0 || lines != INPUT_LINES;
            std::array<int32_t, CHANNELS> flags{};
            // Only the status is checked: the workers keep changing the sync flags, so no fixed
            // value can be expected here.
            wrong += kov_Varnel_GetSyncChannel(slot, flags.data()) != 0;
            wrong += kov_Varnel_GetFirmwareVersion(slot) != 1;
        }
        for (const int32_t slot : ENCODER_SLOTS) {
            wrong += kov_Ostrin_GetFirmwareVersion(slot) != 1;
            for (int32_t axis = 0; axis < AXES; ++axis) {
                // Starts at 1 so that an unwritten count is noticed. The expected count is 0 since
                // the test never moves the encoder lines. These axes belong to the workers, so the
                // reads run against their mode changes and resets.
                uint32_t count = 1;
                wrong += kov_Ostrin_Read32BitEncoder(slot, axis, &count) != 0 || count != 0;
            }
        }
    }
    return wrong;
}

::testing::AssertionResult SameState(const ModuleState &run, const ModuleState &replay) {
    // Index 13 is slot 2 channel 5, as 13 / 8 = 1 picks the second PWM slot and 13 % 8 = 5 the
    // channel.
    for (std::size_t i = 0; i < run.channels.size(); ++i) {
        const ulvex_sim_pwm_channel &got = run.channels[i];
        const ulvex_sim_pwm_channel &want = replay.channels[i];
        if (got.high_count != want.high_count || got.low_count != want.low_count ||
            got.burst_count != want.burst_count || got.config != want.config) {
            return ::testing::AssertionFailure()
                   << "slot " << PWM_SLOTS[i / CHANNELS] << " channel " << i % CHANNELS
                   << " holds high " << got.high_count << ", low " << got.low_count << ", burst "
                   << got.burst_count << ", config " << int{got.config} << "; its owner wrote high "
                   << want.high_count << ", low " << want.low_count << ", burst "
                   << want.burst_count << ", config " << int{want.config};
        }
    }
    for (std::size_t i = 0; i < run.masks.size(); ++i) {
        // Each mask is one register shared by all channels of a module, so two workers changing
        // their own bits at once could lose one of them. That would show here even if every call
        // had answered success.
        const ulvex_sim_pwm_masks &got = run.masks[i];
        const ulvex_sim_pwm_masks &want = replay.masks[i];
        if (got.sync_mask != want.sync_mask || got.trigger1_mask != want.trigger1_mask ||
            got.trigger2_mask != want.trigger2_mask) {
            return ::testing::AssertionFailure()
                   << "slot " << PWM_SLOTS[i] << " holds sync/trigger masks " << int{got.sync_mask}
                   << "/" << int{got.trigger1_mask} << "/" << int{got.trigger2_mask}
                   << "; the owners wrote " << int{want.sync_mask} << "/" << int{want.trigger1_mask}
                   << "/" << int{want.trigger2_mask};
        }
    }
    for (std::size_t i = 0; i < run.axisConfig.size(); ++i) {
        if (run.axisConfig[i] != replay.axisConfig[i]) {
            // The int conversions make the bytes print as numbers; a uint8_t would go into the
            // message as a character.
            return ::testing::AssertionFailure()
                   << "slot " << ENCODER_SLOTS[i / AXES] << " axis " << i % AXES
                   << " holds mode and XOR bits " << int{run.axisConfig[i]} << ", its owner wrote "
                   << int{replay.axisConfig[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

using DriverStressTest = SimTest;

TEST_F(DriverStressTest, CallsFromManyThreadsActAsOneAfterAnother) {
    std::array<std::vector<Call>, WORKERS> calls;
    // Drawing all calls before any thread starts keeps the threads busy with driver calls alone
    // and leaves a list that can be made again.
    for (int32_t worker = 0; worker < WORKERS; ++worker) {
        calls[static_cast<std::size_t>(worker)] = DrawCalls(worker);
    }

    SetUpModules();
    std::atomic<bool> stop{false};
    // A plain int is enough: the reading thread writes it once at its end, and the join orders
    // that write before the check below.
    int wrongModuleWide = 0;
    // Started before the workers and stopped only after they are joined, so that the module-wide
    // reads go on beside their calls.
    std::thread moduleWide([&] { wrongModuleWide = ModuleWideReads(stop); });
    std::vector<std::thread> workers;
    for (std::vector<Call> &own : calls) {
        // Each thread writes answers into its own vector only, so the list needs no lock. The
        // reference is to an element of the array, which outlives the threads.
        workers.emplace_back([&own] {
            for (Call &call : own) {
                call.answer = Make(call);
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    // Must come before the join, which would otherwise wait forever.
    stop = true;
    moduleWide.join();
    // Taken once all threads have ended and before the second set-up wipes the modules.
    const ModuleState run = ReadModules();

    EXPECT_EQ(wrongModuleWide, 0) << "module-wide reads that answered other than expected";
    int selectFailures = 0;
    for (const std::vector<Call> &own : calls) {
        for (const Call &call : own) {
            // The unit is checked as well because the code -4 is counted as a failed selection for
            // the PWM exports only.
            selectFailures += EXPORTS[call.exportIndex].unit == Unit::CHANNEL &&
                              call.answer.status == CHANNEL_SELECT_FAILED;
        }
    }
    EXPECT_EQ(selectFailures, 0) << "calls that answered -4 (channel selection failed)";

    // The same calls from one thread, worker after worker.
    SetUpModules();
    int differentAnswers = 0;
    // Taking one worker after the other is a fair reference although the threads interleaved: each
    // worker's calls keep their own order, and no two workers share a channel or axis.
    for (const std::vector<Call> &own : calls) {
        for (std::size_t i = 0; i < own.size(); ++i) {
            const Call &call = own[i];
            const Answer alone = Make(call);
            // The increment is reached only when the answers differ, so each difference is counted
            // but just the first one is described, which keeps a bad run readable.
            if (!(call.answer == alone) && differentAnswers++ == 0) {
                ADD_FAILURE() << "first different answer: " << EXPORTS[call.exportIndex].name
                              << " on slot " << call.target.slot << " unit " << call.target.unit
                              << " (call " << i << " of its worker) answered " << call.answer.status
                              << "/" << call.answer.out << " among threads, " << alone.status << "/"
                              << alone.out << " alone";
            }
        }
    }
    EXPECT_EQ(differentAnswers, 0) << "calls that answered otherwise among threads";
    // The modules now hold what the calls made one after another left, so this reading is the
    // expected state for the one saved from the threads.
    EXPECT_TRUE(SameState(run, ReadModules()));
}

} // namespace
} // namespace kov::test
