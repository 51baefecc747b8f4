// The waveform and trace files after a kill at any moment: a program that
// writes both is killed (SIGKILL; TerminateProcess on Windows) at random
// moments, over and over. Each time, the text of each file before its first
// zero byte must be a beginning of the file the same program writes when it
// runs to its end, made of whole lines only, and the waveform's time never
// runs back.
//
// The program is this one, started again with --write DIR. It holds the
// simulator's own objects, so that it can open the files with windows of
// 256 KiB: each run crosses several of them. The seed of the moments is
// printed; KOV_KILL_SEED=N repeats a run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "backplane_instance.h"
#include "output_file.h"
#include "trace_sink.h"
#include "ulvex_sim.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kov::test {
namespace {

constexpr std::size_t WINDOW_BYTES = std::size_t{256} << 10U;
// Enough for more than three windows of each file.
constexpr uint32_t STEPS = 200;
constexpr uint32_t ACCESSES = 100; // a step
constexpr uint32_t STEP_US = 100;
constexpr int32_t ENCODER_SLOT = 4;

uint32_t Address(int32_t slot, uint32_t reg) {
    return ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN * static_cast<uint32_t>(slot) + reg;
}

std::string VcdPath(const std::string &dir) {
    return dir + "kill.vcd";
}
std::string TracePath(const std::string &dir) {
    return dir + "kill.trace";
}

// What is killed: the three axes of the encoder module turning at the
// highest rate (waveform lines: a line and a 32-bit count every 2 us each),
// and accesses (trace lines) between the stretches of time.
int Write(const std::string &dir) {
    using ulvex::sim::Backplane;
    using ulvex::sim::OutputFile;
    using ulvex::sim::TheBackplane;
    if (ulvex_sim_load_config(nullptr) != 0) { // the default layout
        return 1;
    }
    Backplane &backplane = TheBackplane();
    std::string error;
    auto trace = OutputFile::Open(TracePath(dir), "trace", error, WINDOW_BYTES);
    auto vcd = OutputFile::Open(VcdPath(dir), "waveform", error, WINDOW_BYTES);
    if (!trace || !vcd) {
        return 1;
    }
    backplane.GetTrace().SetSink(MakeTraceSink(std::move(trace), backplane.GetTimeline()));
    for (int32_t axis = 0; axis < 3; ++axis) {
        const auto control = static_cast<uint32_t>(1 + 5 * axis);
        backplane.PortWrite(Address(ENCODER_SLOT, control), 0x06); // A/B phase
        if (ulvex_sim_encoder_set_counter(ENCODER_SLOT, axis, 0xC0000000U) != 0) {
            return 1;
        }
    }
    if (!backplane.GetTimeline().StartWaveform(std::move(vcd), error)) {
        return 1;
    }
    for (int32_t axis = 0; axis < 3; ++axis) {
        (void)ulvex_sim_encoder_move(ENCODER_SLOT, axis, 1 << 30, ULVEX_SIM_ENCODER_MAX_RATE);
    }
    for (uint32_t i = 0; i < STEPS; ++i) {
        for (uint32_t n = 0; n < ACCESSES; ++n) {
            backplane.PortWrite(Address(3, 1), n);
        }
        ulvex_sim_advance(STEP_US);
    }
    return 0; // the files are cut to their length at exit
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SelfPath() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
#else
    return "/proc/self/exe";
#endif
}

// Runs the writer into dir; kills it after delay unless it has ended.
void RunWriter(const std::string &dir, std::chrono::microseconds delay, bool kill) {
#if defined(_WIN32)
    // Appended piece by piece: GCC 12 warns of an overlap that is not there
    // in "..." + std::string.
    std::string command = "\"";
    command.append(SelfPath()).append("\" --write \"").append(dir).append("\"");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_NE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process),
              0);
    if (kill) {
        Sleep(static_cast<DWORD>(delay.count() / 1000));
        TerminateProcess(process.hProcess, 9);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
#else
    std::string self = SelfPath();
    std::string flag = "--write";
    std::string where = dir;
    char *argv[] = {self.data(), flag.data(), where.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
    if (kill) {
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!kill) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
#endif
}

// Why cut (a file's text before its first zero byte) is not a beginning of
// whole, the uncut file, in whole lines; "" when it is.
std::string NotAWholeLineBeginning(const std::string &cut, const std::string &whole) {
    if (whole.compare(0, cut.size(), cut) != 0) {
        return "differs from the uncut file";
    }
    if (!cut.empty() && cut.back() != '\n') {
        const std::size_t start = cut.rfind('\n') + 1; // npos + 1 is 0
        return "ends in part of a line: \"" + cut.substr(start) + "\"";
    }
    return "";
}

// The first timestamp line that goes back, or "".
std::string TimeGoingBack(const std::string &vcd) {
    uint64_t last = 0;
    for (std::size_t at = 0; at < vcd.size();) {
        const std::size_t end = vcd.find('\n', at);
        if (vcd[at] == '#') {
            const uint64_t time = std::strtoull(vcd.c_str() + at + 1, nullptr, 10);
            if (time < last) {
                return vcd.substr(at, end - at);
            }
            last = time;
        }
        at = end == std::string::npos ? vcd.size() : end + 1;
    }
    return "";
}

std::string BeforeZero(const std::string &text) {
    return text.substr(0, text.find('\0'));
}

TEST(OutputKillTest, EachFileHoldsWholeLinesOfItsUncutSelfWheneverTheProgramIsKilled) {
    const std::string dir = TEST_FILE_DIR;
    const std::string uncutDir = dir + "uncut_";
    const std::string killedDir = dir + "killed_";
    const auto begun = std::chrono::steady_clock::now();
    RunWriter(uncutDir, {}, false);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begun);
    struct File {
        const char *name;
        std::string (*path)(const std::string &);
        bool timed;
        std::string whole;
    };
    File files[] = {{.name = "waveform", .path = VcdPath, .timed = true, .whole = {}},
                    {.name = "trace", .path = TracePath, .timed = false, .whole = {}}};
    for (File &file : files) {
        file.whole = ReadFile(file.path(uncutDir));
        ASSERT_GT(file.whole.size(), 3 * WINDOW_BYTES) << file.name;
        ASSERT_EQ(file.whole.find('\0'), std::string::npos) << file.name;
    }
    ASSERT_EQ(TimeGoingBack(files[0].whole), "");

    const char *seedText = std::getenv("KOV_KILL_SEED");
    const auto seed = seedText != nullptr
                          ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10))
                          : std::random_device{}();
    std::printf("uncut run %lld us; KOV_KILL_SEED=%u\n", static_cast<long long>(took.count()),
                static_cast<unsigned>(seed));
#if defined(_WIN32)
    constexpr int KILLS = 200; // fewer: a process start under wine takes long
#else
    constexpr int KILLS = 300;
#endif
    std::mt19937 moments(seed);
    std::uniform_int_distribution<long long> delay(0, took.count());
    int cutShort = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        const std::chrono::microseconds at(delay(moments));
        RunWriter(killedDir, at, true);
        bool shorter = false;
        for (const File &file : files) {
            const std::string cut = BeforeZero(ReadFile(file.path(killedDir)));
            ASSERT_EQ(NotAWholeLineBeginning(cut, file.whole), "")
                << file.name << " killed after " << at.count() << " us";
            if (file.timed) {
                ASSERT_EQ(TimeGoingBack(cut), "") << "killed after " << at.count() << " us";
            }
            shorter = shorter || cut.size() < file.whole.size();
        }
        cutShort += shorter ? 1 : 0;
    }
    std::printf("%d of %d kills cut the files short\n", cutShort, KILLS);
    EXPECT_GT(cutShort, 0) << "no kill landed while the files were written";
    for (const std::string &prefix : {uncutDir, killedDir}) {
        std::remove(VcdPath(prefix).c_str());
        std::remove(TracePath(prefix).c_str());
    }
}

} // namespace
} // namespace kov::test

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        return kov::test::Write(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
