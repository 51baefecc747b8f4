// Per port access, side by side in one process: the simulated backplane
// with its trace off, the same with its trace written to a file, and the
// trace proxy in front of it (the simulator's trace off). The proxy's own
// cost is the third less the first; its target is at most the second.
//
// Run through the proxy (bench/proxy/run.sh): KOV_TRACE_SDK names the
// simulator, which the program also calls directly, and TRACE_DIR the
// folder for the simulator's trace file.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk_imports.h"
#include "ulvex_sim.h"

namespace {

using ReadEntry = int32_t(KOV_CALL *)(uint32_t);
using WriteEntry = int32_t(KOV_CALL *)(uint32_t, uint32_t);

constexpr int RUNS = 7;
constexpr int ACCESSES = 200000;
constexpr uint32_t ID = 0x3000;         // slot 2, register 0
constexpr uint32_t SYNC_GROUP = 0x3002; // slot 2, register 2

struct Entries {
    ReadEntry read;
    WriteEntry write;
};

// The simulator's own entries, bypassing the proxy.
bool FindSimulator(Entries &direct) {
    const char *path = std::getenv("KOV_TRACE_SDK");
    if (path == nullptr) {
        return false;
    }
#if defined(_WIN32)
    HMODULE sdk = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (sdk == nullptr) {
        return false;
    }
    direct.read =
        reinterpret_cast<ReadEntry>(reinterpret_cast<void *>(GetProcAddress(sdk, "_kov_inp")));
    direct.write =
        reinterpret_cast<WriteEntry>(reinterpret_cast<void *>(GetProcAddress(sdk, "_kov_outp")));
#else
    void *sdk = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (sdk == nullptr) {
        return false;
    }
    direct.read = reinterpret_cast<ReadEntry>(dlsym(sdk, "_kov_inp"));
    direct.write = reinterpret_cast<WriteEntry>(dlsym(sdk, "_kov_outp"));
#endif
    return direct.read != nullptr && direct.write != nullptr &&
           reinterpret_cast<void *>(direct.read) != reinterpret_cast<void *>(&_kov_inp);
}

double Nanoseconds(const Entries &entries, bool write) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ACCESSES; ++i) {
        if (write) {
            entries.write(SYNC_GROUP, static_cast<uint32_t>(i) & 0xFFu);
        } else {
            entries.read(ID);
        }
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / ACCESSES;
}

// The backplane laid out afresh: its trace file at tracePath, or none.
void Layout(const std::string &tracePath, bool ring) {
    const std::string settings = tracePath.empty() ? "slot2=pwm" : "slot2=pwm;trace=" + tracePath;
    if (ulvex_sim_load_config(settings.c_str()) != 0) {
        std::exit(1);
    }
    ulvex_sim_trace_enable(ring ? 1 : 0);
}

} // namespace

int main() {
    Entries direct{};
    if (!FindSimulator(direct)) {
        (void)std::fputs("run through the trace proxy, KOV_TRACE_SDK naming the simulator\n",
                         stderr);
        return 2;
    }
    const Entries proxied{&_kov_inp, &_kov_outp};
    const char *dir = std::getenv("TRACE_DIR");
    const std::string simTrace = std::string(dir != nullptr ? dir : ".") + "/proxy_cost-sim.txt";
    for (const bool write : {false, true}) {
        double untraced = 1e300;
        double traced = 1e300;
        double proxy = 1e300;
        // Interleaved, best of each: a busy machine slows all three alike.
        for (int run = 0; run < RUNS; ++run) {
            Layout("", false);
            untraced = std::min(untraced, Nanoseconds(direct, write));
            Layout(simTrace, true);
            traced = std::min(traced, Nanoseconds(direct, write));
            Layout("", false);
            proxy = std::min(proxy, Nanoseconds(proxied, write));
        }
        const double own = proxy - untraced;
        std::printf(
            "%s: simulator %.1f ns, simulator traced to its file %.1f ns, through the proxy "
            "%.1f ns; the proxy's own cost %.1f ns = %.2fx the simulator's traced access\n",
            write ? "write" : "read", untraced, traced, proxy, own, own / traced);
    }
    ulvex_sim_reset();
    (void)std::remove(simTrace.c_str());
    return 0;
}
