// A session's saved state: everything the modules hold and do survives a
// save and a load, and a faulty file is refused whole.
#include <string>

#include <gtest/gtest.h>

#include "backplane.h"
#include "encoder_module.h"
#include "module_factory.h"
#include "pwm_module.h"
#include "session_state.h"
#include "ulvex_sim.h"

namespace ulvex::sim {
namespace {

// Saves a backplane in the middle of its work as text, loads it into a second one and checks that
// both save the same text, at once and after running on. Populate builds the one busy state that
// all tests here start from. The fault cases change one piece of its saved text and expect
// ParseState to refuse it with an exact message. Those messages hold line numbers and values, so a
// change to Populate or to the format can move them.
uint32_t Address(int32_t slot, uint32_t reg) {
    return FIRST_SLOT_ADDRESS + SLOT_WINDOW * static_cast<uint32_t>(slot) + reg;
}

// A PWM channel mid-burst, a second one running continuously (in a module
// that reads a count pair of 0 as 65,536 counts), an encoder
// axis mid-move with a stuck line, scripted reads and faults, a clock and a
// slot limit away from their defaults.
void Populate(Backplane &backplane) {
    backplane.Place(1, MakeModule(ULVEX_SIM_PWM));
    backplane.Place(5, MakeModule(ULVEX_SIM_ENCODER));
    backplane.SetSlotLimit(5);
    backplane.At(1).module->SetFirmwareVersion(0x21);
    const auto channel = [&](uint8_t mask, uint8_t high, uint8_t low, uint8_t config) {
        // The mask comes first because it selects the channel that the writes after it set.
        backplane.PortWrite(Address(1, 7), mask);
        backplane.PortWrite(Address(1, 8), high);
        backplane.PortWrite(Address(1, 10), low);
        backplane.PortWrite(Address(1, 12), 3); // burst of 3 where the mode says burst
        backplane.PortWrite(Address(1, 14), config);
        // The write itself starts the channel, so it comes after the counts and the configuration.
        backplane.PortWrite(Address(1, 15), 0);
    };
    channel(0x01, 10, 30, 0x19); // burst, enabled, prescaler 1
    channel(0x04, 7, 5, 0x08);   // continuous, enabled
    backplane.PortWrite(Address(1, 2), 0x05);
    backplane.PortWrite(Address(1, 3), 0x02);
    // The cast is unchecked: it relies on the PWM module placed in slot 1 above, as the encoder's
    // does on slot 5.
    auto *pwm = static_cast<PwmModule *>(backplane.At(1).module.get());
    pwm->SetInputs(0x81);
    pwm->SetTrigger(true);
    pwm->FailSelect(2);
    pwm->SetZeroPair(pwm_rules::ZeroPair::Full);
    auto *encoder = static_cast<EncoderModule *>(backplane.At(5).module.get());
    backplane.PortWrite(Address(5, 6), 0x06); // axis 1: A/B phase
    // At 2000 steps a second one step takes 500 us, so none is due in the 95 us below, and the 700
    // steps are far from done after the test's further 1234 us.
    encoder->Move(1, -700, 2000);
    encoder->Axis(2).StickLines(0x04, 0x04);
    encoder->Axis(0).SetCounter(0xFFFFFFF0U);
    // Comes after SetCounter so that the latch takes the new count: the saved axis 0 line holds
    // 4294967280, which is 0xFFFFFFF0, twice.
    backplane.PortWrite(Address(5, 2), 0); // latch axis 0
    backplane.At(5).scripted[16].queued = {1, 2, 3};
    // Slot 0 has no module, so this covers scripted reads kept for an empty slot. 0x164 is the 356
    // in the saved text.
    backplane.At(0).scripted[0].fixed = 0x164;
    // Comes last so that the clock moves with the outputs and the move under way.
    backplane.Advance(95);
}

TEST(SessionState, ALoadedStateSavesAndRunsOnAsTheOriginal) {
    Backplane original;
    Populate(original);
    const std::string saved = SaveState(original);

    SavedState state;
    std::string error;
    ASSERT_TRUE(ParseState(saved, state, error)) << error;
    Backplane loaded;
    loaded.Reset();
    // Parsing and applying are separate steps: ParseState reports the faults, and the backplane is
    // touched only once the whole text has been read.
    ApplyState(loaded, state);
    EXPECT_EQ(SaveState(loaded), saved);

    // Running outputs, burst progress and the move go on exactly alike.
    for (Backplane *backplane : {&original, &loaded}) {
        // Both get the same advance and the same read of register 16, the one with queued values.
        // State that the text failed to carry could show up only here, as the two drift apart.
        backplane->Advance(1234);
        (void)backplane->PortRead(Address(5, 16));
    }
    EXPECT_EQ(SaveState(loaded), SaveState(original));
    // Guards the comparison above: had running on changed nothing, equal texts would prove little.
    EXPECT_NE(SaveState(loaded), saved);
}

struct Fault {
    // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
    const char *name;
    const char *from; // replaced in a sound saved state
    const char *to;
    const char *error;
};

class SessionStateFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(SessionStateFaults, AreRefusedWithTheirLine) {
    Backplane backplane;
    Populate(backplane);
    std::string text = SaveState(backplane);
    const Fault &fault = GetParam();
    // Finds the first match only, so the text must be long enough to hit the intended line.
    const std::size_t at = text.find(fault.from);
    // Without this check, a text no longer found would give no clear sign of which case is out of
    // date.
    ASSERT_NE(at, std::string::npos) << fault.from;
    text.replace(at, std::string{fault.from}.size(), fault.to);

    SavedState state;
    std::string error;
    EXPECT_FALSE(ParseState(text, state, error));
    EXPECT_EQ(error, fault.error);
}

INSTANTIATE_TEST_SUITE_P(
    Session, SessionStateFaults,
    ::testing::Values(
        Fault{.name = "OtherVersion",
              .from = "ulvex-sim-session 2",
              .to = "ulvex-sim-session 1",
              .error = "line 1: version 1 of the format; this simulator reads version 2"},
        Fault{.name = "NotASession",
              .from = "ulvex-sim-session 2",
              .to = "slot0 = pwm",
              .error = "line 1: holds 'slot0' where ulvex-sim-session was expected"},
        Fault{.name = "ValueOutOfRange",
              .from = "output 0 1",
              .to = "output 0 3",
              .error = "line 16: phase '3' out of range"},
        Fault{.name = "ValueMissing",
              .from = "encoder 1\n",
              .to = "encoder\n",
              .error = "line 28: encoder needs 1 values, not 0"},
        Fault{.name = "SlotsOutOfOrder",
              .from = "slot 2 empty",
              .to = "slot 3 empty",
              .error = "line 24: slot '3' out of range"},
        Fault{.name = "UnknownModule",
              .from = "slot 3 empty",
              .to = "slot 3 motor",
              .error = "line 25: unknown module 'motor'"},
        Fault{.name = "QueueShort",
              .from = "queued 16 3 1 2 3",
              .to = "queued 16 3 1 2",
              .error = "line 32: queued holds 2 values, not 3"},
        Fault{.name = "RegisterOutsideTheSlot",
              .from = "fixed 0 356",
              .to = "fixed 2048 356",
              .error = "line 5: register '2048' out of range"},
        Fault{.name = "MoveRateZero",
              .from = "axis 0 0 0 0 0 4294967280 4294967280 3 1 0 1",
              .to = "axis 0 0 0 0 0 4294967280 4294967280 3 1 0 0",
              .error = "line 29: move rate '0' out of range"},
        Fault{.name = "Truncated",
              .from = "end\n",
              .to = "",
              .error = "line 34: ends where end was expected"},
        Fault{.name = "TextAfterTheEnd",
              .from = "end\n",
              .to = "end\nslot 0 empty\n",
              .error = "line 35: text after the end"}),
    [](const ::testing::TestParamInfo<Fault> &param) { return std::string{param.param.name}; });

} // namespace
} // namespace ulvex::sim
