// Setting the backplane up from settings: a file, the inline form, the
// faults each reported with its line, and the default layout.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "sdk_imports.h"
#include "sim_trace.h"
#include "vcd_reader.h"

namespace kov::test {
namespace {

// In this build's own folder: several builds' tests may run at once, and
// two processes never write one output file.
std::string TempPath(const std::string &name) {
    return std::string(TEST_FILE_DIR) + name;
}

// Binary mode keeps "\r\n" and control bytes as given. The unnamed stream closes the file at the
// end of the statement, so a load that follows sees the whole text.
void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// In text mode, as the trace file is written.
std::string ReadFile(const std::string &path) {
    // A file that cannot be opened reads as "", just like an empty one. A test that must tell the
    // two apart has to open the file itself, as ARefusedConfigurationCreatesAndEmptiesNothing
    // does.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Slot 0 comes first, so a result compares as a whole with a literal: {N, E, E, E, P, E, E, E} is
// an encoder in slot 0 and a PWM module in slot 4.
std::vector<int32_t> Layout() {
    std::vector<int32_t> modules;
    for (int32_t slot = 0; slot < ULVEX_SIM_SLOT_COUNT; ++slot) {
        modules.push_back(ulvex_sim_module_at(slot));
    }
    return modules;
}

constexpr int32_t E = ULVEX_SIM_EMPTY;
constexpr int32_t P = ULVEX_SIM_PWM;
constexpr int32_t N = ULVEX_SIM_ENCODER;

// The tests share these three file names, so TearDown removes the files to keep one test's output
// from the next. The base class's teardown runs before the files go. A test need not create them:
// a failed remove is ignored.
class SimConfigTest : public SimTest {
  protected:
    void TearDown() override {
        SimTest::TearDown();
        for (const std::string &path : {config_, vcd_, trace_}) {
            std::remove(path.c_str());
        }
    }

    // Loads settings written to a file; the result and what went to stderr.
    int LoadFile(const std::string &text, std::string &errors) {
        // The capture ends before the return because googletest allows only one stderr capture at
        // a time. errors is overwritten on success too, so a caller can check that nothing was
        // said.
        WriteFile(config_, text);
        ::testing::internal::CaptureStderr();
        const int result = ulvex_sim_load_config(config_.c_str());
        errors = ::testing::internal::GetCapturedStderr();
        return result;
    }

    const std::string config_ = TempPath("backplane.cfg");
    const std::string vcd_ = TempPath("configured.vcd");
    const std::string trace_ = TempPath("configured.trace");
};

TEST_F(SimConfigTest, AFileSetsModulesFirmwareSlotLimitAndFiles) {
    std::string errors;
    // The text mixes both line endings, a comment, a blank line, blanks around names and values,
    // and firmware versions in hexadecimal and decimal; none of these may count as a fault.
    ASSERT_EQ(LoadFile("# bench layout\r\n"
                       "\n"
                       "  slot0 = encoder\r\n"
                       "slot2=empty\n"
                       "slot4 = pwm\n"
                       "slot0.firmware = 0x21\n"
                       "slot4.firmware = 7\n"
                       "slot_limit = 5\n"
                       "vcd = " +
                           vcd_ + "\ntrace = " + trace_ + "\n",
                       errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    // The file is applied over the default layout, a PWM module in slot 2 and an encoder in slot
    // 4. That is why slot 2 has to be emptied by name, while slot 4 just changes its module.
    EXPECT_EQ(Layout(), (std::vector<int32_t>{N, E, E, E, P, E, E, E}));
    EXPECT_EQ(kov_Ostrin_GetFirmwareVersion(0), 0x21);
    EXPECT_EQ(_kov_inp(Address(4, 6)), 7);     // the PWM module's firmware register
    EXPECT_EQ(_kov_inp(Address(3, 16)), 0xFF); // the default encoder slot is empty
    // Moving off time 0 lets the trace show that later accesses carry the time they were made at:
    // the slot limit query and the latch write are expected at 5.
    ulvex_sim_advance(5);
    EXPECT_EQ(_kov_slot_limit(), 5);

    ulvex_sim_vcd_close();
    const VcdFile vcd = ReadVcd(vcd_);
    ASSERT_EQ(vcd.error, "");
    EXPECT_EQ(vcd.signals.count("backplane.slot0_encoder.axis2_count"), 1u);
    // Slot 4 holds the PWM module by the time the waveform declares its signals, so nothing of the
    // default encoder may be left in the file.
    EXPECT_EQ(vcd.signals.count("backplane.slot4_encoder.axis0_count"), 0u);

    // The value is wider than a byte on purpose: the trace has to show 0x1FF as it was passed, not
    // its low byte 0xFF.
    _kov_outp(Address(0, 2), 0x1FF);
    ulvex_sim_reset(); // completes the trace file
    // A slot spans 0x800 addresses from 0x2000 on, so slot 3, register 16 is 0x2000 + 3 * 0x800 +
    // 0x10 = 0x3810. Accesses made through the kov_ functions are traced like the direct ones.
    const std::string expected =
        "# time_us R|W address value, or time_us L slot_limit; # the access in words\n"
        "0 R 0x2010 0x21  # slot 0 encoder R r16 firmware: 0x21\n"
        "0 R 0x4006 0x07  # slot 4 PWM R r6 firmware: 0x07\n"
        "0 R 0x3810 0xFF  # slot 3 empty R r16: 0xFF\n"
        "5 L 5  # slot limit query: 5\n"
        "5 W 0x2002 0x1FF  # slot 0 encoder W r2 axis 0 latch\n";
    EXPECT_EQ(ReadFile(trace_), expected);
    _kov_outp(Address(0, 2), 0);
    EXPECT_EQ(ReadFile(trace_), expected) << "nothing more after the reset";
}

TEST_F(SimConfigTest, APwmModuleCanReadACountPairOfZeroAsFull) {
    // Slot 2 has its PWM module from the default layout, so zero_pair can be set without naming
    // the module. Slot 3 gets no zero_pair and serves as the comparison.
    ASSERT_EQ(ulvex_sim_load_config("slot2.zero_pair = 65536; slot3 = pwm"), 0);
    for (const int32_t slot : {2, 3}) {
        // A high time of 65,536 us is written as 0.
        ASSERT_EQ(kov_Varnel_SetPWMDutyCount(slot, 0, 65536, 1000), 0);
        ASSERT_EQ(kov_Varnel_PWMStart(slot, 0), 0);
    }
    // This is one microsecond before a high time of 65,536 us would end. Slot 2 is therefore still
    // high, while slot 3, which takes the same written 0 as 0 us, is low.
    ulvex_sim_advance(65535);
    EXPECT_EQ(ulvex_sim_pwm_output(2, 0), 1) << "65,536 counts";
    EXPECT_EQ(ulvex_sim_pwm_output(3, 0), 0) << "0 us, the default";
}

TEST_F(SimConfigTest, InlineSettingsAreSeparatedBySemicolons) {
    ASSERT_EQ(ulvex_sim_load_config("slot1=encoder; slot2 = empty ;slot_limit=-1;"), 0);
    // Slot 4 keeps its default encoder because no setting names it. The blanks around a semicolon
    // and the empty piece after the last one are no faults.
    EXPECT_EQ(Layout(), (std::vector<int32_t>{E, N, E, E, N, E, E, E}));
    EXPECT_EQ(_kov_slot_limit(), -1);
}

TEST_F(SimConfigTest, EveryFaultIsReportedWithItsLineAndNothingChanges) {
    struct Case {
        // A std::string rather than a C string, because one case holds a NUL byte in the middle;
        // its length of 12 is given so that the "wm" after the NUL is kept.
        std::string text;
        std::vector<std::string> messages; // each after "<file>:"
    };
    // Several cases sit just past a limit: 256 for an 8-bit version, 2147483648 for a 32-bit
    // integer, and "# " plus 1023 characters, 1025 in a line, which shows that comments count too.
    // The last case has three faulty lines after a good one, so reading must go on after the first
    // fault.
    const std::vector<Case> cases = {
        {"slot2 = pwn", {"1: slot2: \"pwn\" is none of pwm, encoder (or enc), empty"}},
        {"slot8 = pwm", {"1: unknown setting \"slot8\""}},
        {"Slot2 = pwm", {"1: unknown setting \"Slot2\""}},
        {"slot2.firmware = 256", {"1: slot2.firmware: \"256\" is no firmware version"}},
        {"slot2.firmware = 0x", {"1: slot2.firmware: \"0x\" is no firmware version"}},
        {"slot_limit = 2147483648", {"1: slot_limit: \"2147483648\" is no 32-bit integer"}},
        {"slot_limit = 7 slots", {"1: slot_limit: \"7 slots\" is no 32-bit integer"}},
        {"\nvcd", {"2: expected <setting> = <value>, found \"vcd\""}},
        {"trace =", {"1: expected <setting> = <value>, found \"trace =\""}},
        {"slot2 = pwm\nslot2 = encoder", {"2: slot2 is set again (first on line 1)"}},
        {"slot2 = empty\nslot2.firmware = 3", {"2: slot2.firmware: slot 2 holds no module"}},
        {"slot4.zero_pair = 65536", {"1: slot4.zero_pair: slot 4 holds no PWM module"}},
        {"slot2.zero_pair = 1", {"1: slot2.zero_pair: \"1\" is neither 0 (0 us) nor 65536"}},
        {"vcd = same\ntrace = same", {"2: trace names the same file as vcd"}},
        {"vcd_counts = bit", {"1: vcd_counts: \"bit\" is neither vector nor bits"}},
        {"# " + std::string(1023, 'x'), {"1: longer than 1024 characters"}},
        {"slot2 = pwm\x01", {"1: holds a control character"}},
        {std::string("slot2 = p\0wm", 12), {"1: holds a control character"}},
        {"slot1 = pwm\nbogus\nslot9 = x\nslot1.firmware = -1",
         {"2: expected", "3: unknown setting \"slot9\"", "4: slot1.firmware"}},
    };
    for (const Case &c : cases) {
        ulvex_sim_reset();
        // An encoder in slot 6 and a limit of 3 match neither the default layout nor an empty
        // backplane, so a refused load that applied its defaults or did a reset would be noticed.
        ulvex_sim_place_module(6, ULVEX_SIM_ENCODER);
        ulvex_sim_set_slot_limit(3);
        std::string errors;
        EXPECT_EQ(LoadFile(c.text, errors), -1) << c.text;
        for (const std::string &message : c.messages) {
            // A message may be just the start of what is reported, so it is searched for instead
            // of compared.
            EXPECT_NE(errors.find("ulvex_sim: " + config_ + ":" + message), std::string::npos)
                << "missing \"" << message << "\" in\n"
                << errors;
        }
        // One line is expected for each fault. Counting the line ends catches extra reports that
        // the search above would miss.
        EXPECT_EQ(static_cast<std::size_t>(std::count(errors.begin(), errors.end(), '\n')),
                  c.messages.size())
            << errors;
        EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, E, E, E, E, N, E})) << c.text;
        EXPECT_EQ(_kov_slot_limit(), 3) << c.text;
    }
}

TEST_F(SimConfigTest, FilesThatCannotBeReadOrWrittenAreFaults) {
    struct Case {
        std::string source;
        std::string message;
    };
    const std::string tooLarge = TempPath("too_large.cfg");
    // 65,537 line ends are one byte over the limit, and blank lines are no faults, so only the
    // size can be the reason for the refusal.
    WriteFile(tooLarge, std::string(64 * 1024 + 1, '\n'));
    const std::vector<Case> cases = {
        {"/nonexistent-dir/backplane.cfg", "/nonexistent-dir/backplane.cfg: cannot be read"},
        {tooLarge, tooLarge + ": larger than 65536 bytes"},
        {"vcd=/nonexistent-dir/x.vcd", "the waveform file /nonexistent-dir/x.vcd cannot be"},
        {"trace=/nonexistent-dir/x.txt", "the trace file /nonexistent-dir/x.txt cannot be"},
    };
    for (const Case &c : cases) {
        ulvex_sim_reset();
        ulvex_sim_place_module(6, ULVEX_SIM_ENCODER);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ulvex_sim_load_config(c.source.c_str()), -1) << c.source;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // rfind with position 0 finds the text only at the very start, so this is a prefix check;
        // whatever follows the listed part is not compared.
        EXPECT_EQ(errors.rfind("ulvex_sim: " + c.message, 0), 0u) << errors;
        EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, E, E, E, E, N, E})) << c.source;
    }
    std::remove(tooLarge.c_str());
}

TEST_F(SimConfigTest, OutputsThatAreOneFileAreRefusedWhateverTheirSpelling) {
    const std::string dir = TEST_FILE_DIR;
    const std::string link = TempPath("link_to.trace");
    // symlink fails when the name exists, so a link left by a run that was cut short has to go
    // first.
    std::remove(link.c_str());
#if !defined(_WIN32)
    // The link needs an existing target here, so that both names lead to one file when they are
    // compared.
    WriteFile(trace_, "");
    ASSERT_EQ(symlink(trace_.c_str(), link.c_str()), 0);
#endif
    struct Case {
        std::string settings; // in the settings file
        std::string message;  // "" when accepted
    };
    // The same file is spelled with "./", through a link, or in other letter case. S.TXT and s.txt
    // count as one file under Windows and as two in the other branch, where the settings are
    // accepted.
    const std::vector<Case> cases = {
        {.settings = "vcd = " + dir + "s.txt\ntrace = " + dir + "./s.txt",
         .message = "2: trace names the same file as vcd"},
        {.settings = "vcd = " + config_, .message = "1: vcd names this settings file"},
        {.settings = "slot0 = pwm\ntrace = " + dir + "./backplane.cfg",
         .message = "2: trace names this settings file"},
#if defined(_WIN32)
        {.settings = "vcd = " + dir + "S.TXT\ntrace = " + dir + "s.txt",
         .message = "2: trace names the same file as vcd"},
#else
        {.settings = "vcd = " + link + "\ntrace = " + trace_,
         .message = "2: trace names the same file as vcd"},
        {.settings = "vcd = " + dir + "S.TXT\ntrace = " + dir + "s.txt", .message = ""},
#endif
    };
    for (const Case &c : cases) {
        std::string errors;
        const int result = LoadFile(c.settings, errors);
        if (c.message.empty()) {
            EXPECT_EQ(result, 0) << c.settings << errors;
        } else {
            EXPECT_EQ(result, -1) << c.settings;
            EXPECT_EQ(errors, "ulvex_sim: " + config_ + ":" + c.message + "\n") << c.settings;
        }
        // An accepted case has applied its settings and outputs; the reset keeps them from
        // reaching the next case.
        ulvex_sim_reset();
    }
    EXPECT_EQ(ReadFile(config_), cases.back().settings) << "the settings file is untouched";
    for (const std::string &path : {dir + "s.txt", dir + "S.TXT", link}) {
        std::remove(path.c_str());
    }
}

TEST_F(SimConfigTest, ARefusedConfigurationCreatesAndEmptiesNothing) {
    // The two outputs start out differently on purpose: the existing file would show that it was
    // emptied, the absent one that it was created.
    WriteFile(vcd_, "kept\n");
    std::remove(trace_.c_str());
    ulvex_sim_place_module(6, ULVEX_SIM_ENCODER);
    // The fault comes from a setting after two good outputs, then from the waveform file, then
    // from the trace file. Whichever output fails, the other must stay as it was.
    const std::vector<std::string> refused = {
        "vcd=" + vcd_ + ";trace=" + trace_ + ";slot2=pwn",
        "trace=" + trace_ + ";vcd=/nonexistent-dir/x.vcd",
        "vcd=" + vcd_ + ";trace=/nonexistent-dir/x.txt",
    };
    for (const std::string &source : refused) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ulvex_sim_load_config(source.c_str()), -1) << source;
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, E, E, E, E, N, E})) << source;
        EXPECT_EQ(ReadFile(vcd_), "kept\n") << source;
        // Opening for reading does not create the file, so a null result means that it is still
        // absent.
        std::FILE *trace = std::fopen(trace_.c_str(), "r");
        EXPECT_EQ(trace, nullptr) << source << ": the trace file was created";
        if (trace != nullptr) {
            (void)std::fclose(trace);
        }
    }
}

TEST_F(SimConfigTest, WithoutTheVariableNullGivesTheDefaultLayout) {
    // With the variable set, a null source need not give the default layout, and the checks below
    // would mean nothing.
    ASSERT_EQ(std::getenv(ULVEX_SIM_CONFIG_VARIABLE), nullptr) << "run through ctest";
    // Slot 0 and the limit are moved off their defaults first, so the load has to undo them: slot
    // 0 empty again, the limit back at 7.
    ulvex_sim_place_module(0, ULVEX_SIM_ENCODER);
    ulvex_sim_set_slot_limit(2);
    ASSERT_EQ(ulvex_sim_load_config(nullptr), 0);
    EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, P, E, N, E, E, E}));
    EXPECT_EQ(_kov_inp(Address(2, 6)), 1);
    EXPECT_EQ(kov_Ostrin_GetFirmwareVersion(4), 1);
    EXPECT_EQ(_kov_slot_limit(), 7);
    // Settings change the default layout rather than replace it.
    ASSERT_EQ(ulvex_sim_load_config("slot0 = pwm"), 0);
    EXPECT_EQ(Layout(), (std::vector<int32_t>{P, E, P, E, N, E, E, E}));
    // A reset leaves the backplane empty; it does not bring the default layout back.
    ulvex_sim_reset();
    EXPECT_EQ(Layout(), (std::vector<int32_t>{E, E, E, E, E, E, E, E}));
}

} // namespace
} // namespace kov::test
