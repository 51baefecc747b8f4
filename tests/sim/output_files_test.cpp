// The waveform and trace files: complete up to the last change after an
// abnormal end, and every failed write reported, never lost.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"
#include "vcd_reader.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace kov::test {
namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a file holds before the zero bytes an abnormal end may leave after
// it; fails the test if anything but zeros follows.
std::string BeforeZeros(const std::string &text) {
    const std::size_t zeros = text.find('\0');
    if (zeros == std::string::npos) {
        return text;
    }
    EXPECT_EQ(text.find_first_not_of('\0', zeros), std::string::npos) << "data after the zeros";
    return text.substr(0, zeros);
}

std::size_t Lines(const std::string &text) {
    std::size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// A device that takes no byte, where there is one.
std::string FullDevice() {
#if defined(_WIN32)
    // Only under wine, which reaches the host's devices through drive Z:.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr
               ? "Z:\\dev\\full"
               : "";
#else
    return "/dev/full";
#endif
}

// In this build's own folder: several builds' tests may run at once, and
// two processes never write one output file.
std::string TestPath(const char *name) {
    return std::string(TEST_FILE_DIR) + name;
}

bool EndedAbnormally(int status) {
#if defined(_WIN32)
    return status != 0;
#else
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

enum class End { Abort, Kill, Crash };

[[noreturn]] void EndAbnormally(End how) {
    switch (how) {
    case End::Abort:
        std::abort();
    case End::Kill:
#if defined(_WIN32)
        TerminateProcess(GetCurrentProcess(), 9);
#else
        std::raise(SIGKILL);
#endif
        break;
    case End::Crash:
        std::raise(SIGSEGV);
        break;
    }
    std::abort();
}

class OutputFilesTest : public SimTest {
  protected:
    void TearDown() override {
        SimTest::TearDown();
        std::remove(trace_.c_str());
        std::remove(vcd_.c_str());
    }

    // count accesses, each with a change of the PWM module's inputs a
    // microsecond later, then the program ends as how says.
    [[noreturn]] void RunAndEnd(int count, End how) const {
        if (ulvex_sim_load_config(("trace=" + trace_ + ";vcd=" + vcd_).c_str()) != 0) {
            std::exit(1);
        }
        for (int i = 0; i < count; ++i) {
            _kov_outp(Address(3, 1), static_cast<uint32_t>(i));
            ulvex_sim_advance(1);
            ulvex_sim_pwm_set_inputs(2, static_cast<uint8_t>(i % 2 == 0 ? 1 : 0));
        }
        EndAbnormally(how);
    }

    const std::string trace_ = TestPath("abnormal_end.trace");
    const std::string vcd_ = TestPath("abnormal_end.vcd");
};

struct AbnormalEnd {
    const char *name;
    End how;
    int count;
    // The end still closes the simulator's files (an abort on Windows
    // leaves through ExitProcess, which detaches its DLL), and with them
    // the last instant.
    bool closes;
};

#if defined(_WIN32)
constexpr bool ABORT_CLOSES = true;
#else
constexpr bool ABORT_CLOSES = false;
#endif

// One death test each: where the child runs the test anew (Windows), it
// must meet nothing else first.
class AbnormalEndTest : public OutputFilesTest,
                        public ::testing::WithParamInterface<AbnormalEnd> {};

TEST_P(AbnormalEndTest, KeepsEveryAccessAndEveryChange) {
    const AbnormalEnd &c = GetParam();
    EXPECT_EXIT(RunAndEnd(c.count, c.how), EndedAbnormally, "");
    const std::string trace = BeforeZeros(ReadFile(trace_));
    EXPECT_EQ(Lines(trace), 1u + static_cast<std::size_t>(c.count));
    char last[64];
    std::snprintf(last, sizeof last, "%d W 0x3801 0x%02X  # slot 3 empty W r1: 0x%02X\n",
                  c.count - 1, static_cast<unsigned>(c.count - 1),
                  static_cast<unsigned>(c.count - 1));
    const std::string lastLine = last;
    ASSERT_GE(trace.size(), lastLine.size());
    EXPECT_EQ(trace.substr(trace.size() - lastLine.size()), lastLine) << "the last line, whole";

    // Every instant the clock has left; the last one, where the program
    // ended, was still open to more changes unless the files were closed.
    const VcdFile vcd = ReadVcd(vcd_);
    ASSERT_EQ(vcd.error, "");
    const VcdSignal &di0 = vcd.signals.at("backplane.slot2_pwm.di0");
    const int instants = c.closes ? c.count + 1 : c.count;
    ASSERT_EQ(di0.changes.size(), static_cast<std::size_t>(instants)); // with $dumpvars
    EXPECT_EQ(di0.changes.back().first, static_cast<uint64_t>(instants - 1));
}

const AbnormalEnd ABNORMAL_ENDS[] = {
    {.name = "AbortAfter1", .how = End::Abort, .count = 1, .closes = ABORT_CLOSES},
    {.name = "AbortAfter100", .how = End::Abort, .count = 100, .closes = ABORT_CLOSES},
    {.name = "KillAfter100", .how = End::Kill, .count = 100, .closes = false},
#if !defined(_WIN32) // a crash under wine would start its debugger
    {.name = "CrashAfter100", .how = End::Crash, .count = 100, .closes = false},
#endif
};

std::string EndName(const ::testing::TestParamInfo<AbnormalEnd> &end) {
    return end.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ends, AbnormalEndTest, ::testing::ValuesIn(ABNORMAL_ENDS), EndName);

TEST_F(OutputFilesTest, ANormalEndLeavesNoZeros) {
    ASSERT_EQ(ulvex_sim_load_config(("trace=" + trace_ + ";vcd=" + vcd_).c_str()), 0);
    _kov_outp(Address(3, 1), 7);
    ulvex_sim_reset();
    EXPECT_EQ(ReadFile(trace_),
              "# time_us R|W address value, or time_us L slot_limit; # the access in words\n"
              "0 W 0x3801 0x07  # slot 3 empty W r1: 0x07\n");
    EXPECT_EQ(ReadFile(vcd_).find('\0'), std::string::npos);
}

TEST_F(OutputFilesTest, AFileThatTakesNothingIsReportedByTheCallAndTheState) {
    const std::string full = FullDevice();
    if (full.empty()) {
        GTEST_SKIP() << "no device that takes nothing";
    }
    char text[256] = {};
    EXPECT_EQ(ulvex_sim_output_state(text, sizeof text), 0);
    EXPECT_EQ(ulvex_sim_vcd_open(full.c_str()), -1);
    EXPECT_EQ(ulvex_sim_output_state(text, sizeof text), ULVEX_SIM_OUTPUT_VCD_FAILED);
    EXPECT_EQ(std::string(text).rfind("writing the waveform file " + full + " failed: ", 0), 0u)
        << text;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ulvex_sim_load_config(("trace=" + full).c_str()), 0) << "the layout stands";
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("ulvex_sim: writing the trace file " + full + " failed: ", 0), 0u) << said;
    EXPECT_EQ(ulvex_sim_output_state(nullptr, 0), ULVEX_SIM_OUTPUT_TRACE_FAILED)
        << "a new configuration forgets the old waveform's failure";
    ulvex_sim_reset();
    EXPECT_EQ(ulvex_sim_output_state(nullptr, 0), 0);
}

// Another simulator (here a child process) that writes the same file would
// cut it under this one's mapping; it is refused instead.
[[noreturn]] void WriteTheSameFile(const std::string &path) {
    (void)ulvex_sim_load_config(("trace=" + path).c_str()); // says it on stderr too
    char text[256] = {};
    const int32_t state = ulvex_sim_output_state(text, sizeof text);
    (void)std::fprintf(stderr, "state %d: %s\n", state, text);
    std::exit(0);
}

TEST_F(OutputFilesTest, TwoProgramsNeverWriteOneFile) {
    ulvex_sim_place_module(2, ULVEX_SIM_PWM);
    EXPECT_EQ(ulvex_sim_vcd_open(trace_.c_str()), 0); // fails in a child that runs the test anew
    EXPECT_EXIT(WriteTheSameFile(trace_), ::testing::ExitedWithCode(0),
                "state 2: writing the trace file .*abnormal_end.trace failed: it is being written "
                "by another program");
    ulvex_sim_pwm_set_inputs(2, 1);
    ulvex_sim_vcd_close();
    const VcdFile vcd = ReadVcd(trace_);
    ASSERT_EQ(vcd.error, "") << "the first writer's file is whole";
    // Its value at the end of the instant the file opened in.
    EXPECT_EQ(vcd.signals.at("backplane.slot2_pwm.di0").changes,
              (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}}));
}

#if !defined(_WIN32)
// A file size limit stands in for a disk that fills up while the program
// runs: the second window of the mapping cannot be reserved.
[[noreturn]] void FillTheDisk(const std::string &trace, bool ask) {
    constexpr rlim_t LIMIT = 6u << 20U;
    const rlimit limit{LIMIT, LIMIT};
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || ulvex_sim_load_config(("trace=" + trace).c_str())) {
        std::_Exit(2);
    }
    for (uint32_t i = 0; i < 100000; ++i) {
        _kov_outp(Address(3, 1), i);
    }
    if (ask) {
        char text[256] = {};
        const int32_t state = ulvex_sim_output_state(text, sizeof text);
        (void)std::fprintf(stderr, "state %d: %s\n", state, text);
    }
    std::exit(0); // the file closes at exit
}

TEST_F(OutputFilesTest, AFullDiskIsReportedNeverACrash) {
    EXPECT_EXIT(FillTheDisk(trace_, true), ::testing::ExitedWithCode(0),
                "^state 2: writing the trace file .*abnormal_end.trace failed: File too large\n$");
    EXPECT_EXIT(
        FillTheDisk(trace_, false), ::testing::ExitedWithCode(0),
        "^ulvex_sim: writing the trace file .*abnormal_end.trace failed: File too large\n$");
    // The first window and the line that runs past its end, whole; nothing
    // after them.
    const std::string trace = ReadFile(trace_);
    EXPECT_GE(trace.size(), 4u << 20U);
    EXPECT_LT(trace.size(), (4u << 20U) + 64);
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_EQ(trace.find('\0'), std::string::npos);
}
#endif

} // namespace
} // namespace kov::test
