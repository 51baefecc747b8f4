// The proxy's own entries: start (find the SDK, map the trace file), the
// three traced port entries, and the end of the trace at a normal exit.
#include "proxy.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform.h"
#include "proxy_exports.h"
#include "trace_ring.h"

namespace kov::trace_proxy {

namespace {

using ReadEntry = int32_t(KOV_PROXY_CALL *)(uint32_t);
using WriteEntry = int32_t(KOV_PROXY_CALL *)(uint32_t, uint32_t);
using LimitEntry = int32_t(KOV_PROXY_CALL *)(void);
using ClockEntry = uint64_t(KOV_PROXY_CALL *)(void);

struct State {
    ReadEntry read = nullptr;
    WriteEntry write = nullptr;
    LimitEntry limit = nullptr;
    // The simulated backplane's virtual clock, when the SDK is the simulator:
    // its trace then replays to the microsecond.
    ClockEntry simulatorClock = nullptr;
    TraceRing ring;
    std::atomic<uint64_t> next{0}; // the next access's sequence number
    // Accesses being recorded: the end unmaps and cuts the file only when
    // there are none, and none starts after it.
    std::atomic<uint32_t> inFlight{0};
    std::atomic<bool> stopped{false};
    Path log;
};

// Constant-initialised: the start runs before the library's dynamic
// initialisation would.
constinit State state;

// The traced entries call this before they pass the call on, so a record's time is when the access
// began, not when it returned.
uint64_t Now() {
    return state.simulatorClock != nullptr ? state.simulatorClock() : MonotonicMicros();
}

// The first half of a handshake with Stop. This announces itself in inFlight and then reads
// stopped; Stop sets stopped and then reads inFlight. With all four operations seq_cst, at least
// one side sees the other: either the record is dropped here, or Stop finds a count above zero and
// leaves the mapping alone. Reading stopped first would let the file be unmapped under a Put.
void Record(uint64_t timeUs, Op op, uint32_t address, uint32_t value, int32_t answer) {
    state.inFlight.fetch_add(1, std::memory_order_seq_cst);
    if (!state.stopped.load(std::memory_order_seq_cst)) {
        // Relaxed is enough, as the number only has to be unique. It is taken after the SDK has
        // answered while the time is from before the call, so with overlapping threads a higher
        // sequence number can carry an earlier time.
        const uint64_t sequence = state.next.fetch_add(1, std::memory_order_relaxed);
        state.ring.Put({timeUs, sequence, ThreadNumber(), op, address, value, answer});
    }
    // Release: when Stop reads zero, the bytes stored by the finished Put calls are visible to it
    // before it cuts the file.
    state.inFlight.fetch_sub(1, std::memory_order_release);
}

// Fills kov_proxy_targets in the order of EXPORTS, because each stub jumps by its export's index
// there. The first export not found ends the search, with the name or, for a nameless one, the
// ordinal in the message.
bool FindTargets(void *sdk, const char *sdkPath, Message &error) {
    for (std::size_t i = 0; i < EXPORT_COUNT; ++i) {
        const ExportEntry &entry = EXPORTS[i];
        void *target = FindExport(sdk, entry.name, entry.ordinal);
        if (target == nullptr) {
            error.Put("the SDK ").Put(sdkPath).Put(" has no export ");
            if (entry.name != nullptr) {
                error.Put(entry.name);
            } else {
                error.Put("at ordinal ").Number(entry.ordinal);
            }
            error.Put(": this proxy was made for another SDK; make one for it with make_proxy.py");
            return false;
        }
        kov_proxy_targets[i] = target;
        // A traced export's address is also kept with its type, for the kov_trace_ entries to
        // call.
        switch (entry.traced) {
        case Traced::Read:
            state.read = reinterpret_cast<ReadEntry>(target);
            break;
        case Traced::Write:
            state.write = reinterpret_cast<WriteEntry>(target);
            break;
        case Traced::SlotLimit:
            state.limit = reinterpret_cast<LimitEntry>(target);
            break;
        case Traced::No:
            break;
        }
    }
    // Optional, unlike the exports above: null is no fault and makes Now use the monotonic clock.
    state.simulatorClock = reinterpret_cast<ClockEntry>(FindExport(sdk, "ulvex_sim_now", 0));
    return true;
}

bool LoadSettings(const Path &folder, Settings &settings, Message &error) {
    Path defaultSdk;
    DefaultSdkPath(defaultSdk);
    Path settingsPath;
    settingsPath.Put(folder.CStr()).Put(SETTINGS_FILE_NAME);
    // Static, to keep 16 KiB off the stack; two calls at once would share it.
    static char text[16384];
    const long size = ReadSmallFile(settingsPath.CStr(), text, sizeof text, error);
    // Zero is the answer both for an empty file and for a failed read; only text in error tells
    // them apart, so error must come in empty. A negative size goes on as "no settings file".
    if (size == 0 && error.Size() != 0) {
        return false;
    }
    // A full buffer may hold only the beginning of a longer file, so it is refused: 16382 bytes
    // pass, 16383 do not.
    if (size + 1 >= static_cast<long>(sizeof text)) {
        error.Put(settingsPath.CStr())
            .Put(" is longer than ")
            .Number(sizeof text - 2)
            .Put(" bytes");
        return false;
    }
    Path envSdk;
    Path envFile;
    Path envLimit;
    const bool hasSdk = GetEnvironment("KOV_TRACE_SDK", envSdk);
    const bool hasFile = GetEnvironment("KOV_TRACE_FILE", envFile);
    const bool hasLimit = GetEnvironment("KOV_TRACE_LIMIT", envLimit);
    return ResolveSettings(folder.CStr(), defaultSdk.CStr(), size >= 0 ? text : nullptr,
                           size >= 0 ? static_cast<std::size_t>(size) : 0,
                           hasSdk ? envSdk.CStr() : nullptr, hasFile ? envFile.CStr() : nullptr,
                           hasLimit ? envLimit.CStr() : nullptr, settings, error);
}

// Needs state.log set and FindTargets done: the clock line depends on whether the simulator's
// clock was found.
bool OpenTrace(const Settings &settings, Message &error) {
    Message sdkLine;
    sdkLine.Put("# sdk: ").Put(settings.sdk.CStr());
    Message clockLine;
    clockLine.Put(state.simulatorClock != nullptr
                      ? "# clock: the simulated backplane's, us"
                      : "# clock: monotonic, us since the proxy was loaded");
    Message previous;
    // Brings a message left in the log, such as a failed Close from Stop, to whoever reads the
    // next trace.
    LastLogLine(state.log.CStr(), previous);
    Message previousLine;
    if (previous.Size() != 0) {
        previousLine.Put("# last message of the proxy: ").Put(previous.CStr());
    }
    // The line for the previous message stands last in header, so a count of 5 simply leaves it
    // off.
    const std::size_t lines = previous.Size() != 0 ? 6 : 5;
    const std::size_t limit = static_cast<std::size_t>(settings.limitMib) << 20U;
    Text<128> ringLine;
    // Worked out from the same limit and line count that Open gets below, so the header states the
    // ring's real capacity.
    ringLine.Put("# ring: ")
        .Number(TraceRing::CapacityFor(limit, lines))
        .Put(" records, the oldest overwritten");
    // FormatHeaderLine keeps 95 characters of a line and cuts the rest without a word; this text
    // has 92.
    static constexpr const char FIELDS[] =
        "# fields: time_us R|W address value seq thread answer, or time_us L result seq thread "
        "answer";
    const char *header[] = {
        "# kov trace 2, records of 96 bytes",
        FIELDS,
        clockLine.CStr(),
        sdkLine.CStr(),
        ringLine.CStr(),
        previousLine.CStr(),
    };
    return state.ring.Open(settings.file.CStr(), limit, header, lines, error);
}

} // namespace

namespace {

// What the trace file must not be: it is emptied at the start.
bool TraceFileIsOneOfOurs(const Settings &settings, const Path &own, const Path &folder,
                          Message &error) {
    Path settingsPath;
    settingsPath.Put(folder.CStr()).Put(SETTINGS_FILE_NAME);
    const char *const others[][2] = {{settings.sdk.CStr(), "the platform SDK"},
                                     {own.CStr(), "the proxy itself"},
                                     {settingsPath.CStr(), "the settings file"},
                                     {state.log.CStr(), "the proxy's log"}};
    const auto *same = std::find_if(std::begin(others), std::end(others), [&](const auto &other) {
        return SameFile(settings.file.CStr(), other[0]);
    });
    // Here false is the good answer, the reverse of the other steps; Start negates it.
    if (same == std::end(others)) {
        return false;
    }
    error.Put("the trace file ").Put(settings.file.CStr()).Put(" is ").Put((*same)[1]);
    return true;
}

} // namespace

// The steps build on each other: the proxy's own path gives the folder, the folder gives the log
// and the settings, the settings give the SDK, and the SDK gives the targets and the clock. The
// first failure skips the remaining steps, and one message is reported at the end.
bool Start(const void *ownEntry) {
    StartClock();
    Path own;
    if (!OwnPath(own)) {
        Report("", "cannot tell the proxy's own file; the program does not start");
        return false;
    }
    Path folder;
    // The folder keeps its last slash, so file names are appended directly: /opt/x/libp.so gives
    // /opt/x/. Without a slash it is empty.
    std::size_t slash = own.Size();
    while (slash > 0 && own.CStr()[slash - 1] != '/' && own.CStr()[slash - 1] != '\\') {
        --slash;
    }
    folder.Put(own.CStr(), slash);
    state.log.Put(folder.CStr()).Put(LOG_FILE_NAME);
    Settings settings;
    Message error;
    // What to change, after the reason.
    const char *hint = "correct it in ";
    bool started = LoadSettings(folder, settings, error);
    void *sdk = nullptr;
    if (started) {
        // Changed ahead of the step it belongs to, so that a failure ends in fitting advice;
        // FindTargets shares this one.
        hint = "set KOV_TRACE_SDK, or sdk = in ";
        Message reason;
        sdk = LoadSdk(settings.sdk.CStr(), ownEntry, reason);
        if (sdk == nullptr) {
            error.Put("cannot load the platform SDK ").Put(settings.sdk.CStr()).Put(" (from ");
            error.Put(settings.sdkFrom).Put("): ").Put(reason.CStr());
            started = false;
        }
    }
    started = started && FindTargets(sdk, settings.sdk.CStr(), error);
    if (started) {
        hint = "set KOV_TRACE_FILE, or file = in ";
        // The check comes before OpenTrace, which empties the file. Opening is the last step, so a
        // start that fails earlier leaves the previous trace as it was.
        started = !TraceFileIsOneOfOurs(settings, own, folder, error) && OpenTrace(settings, error);
    }
    if (!started) {
        error.Put("; the program does not start: ").Put(hint).Put(folder.CStr());
        error.Put(SETTINGS_FILE_NAME);
        Report(state.log.CStr(), error.CStr());
    }
    return started;
}

// Also does nothing when the ring was never opened, as after a failed Start. It does not wait for
// threads still recording.
void Stop() {
    state.stopped.store(true, std::memory_order_seq_cst);
    if (!state.ring.IsOpen() || state.inFlight.load(std::memory_order_seq_cst) != 0) {
        return; // a thread still writes: the file stays as it is, whole records and zeros
    }
    Message error;
    // With stopped set and nothing in flight, next no longer moves, and the records of all the
    // numbers below it have been dealt with.
    if (!state.ring.Close(state.next.load(), error)) {
        Message text;
        text.Put("the last trace file was not written out whole: ").Put(error.CStr());
        Report(state.log.CStr(), text.CStr());
    }
}

} // namespace kov::trace_proxy

using kov::trace_proxy::Op;
using kov::trace_proxy::state;

extern "C" {

// The record is made after the SDK's answer, so an access during which the process dies leaves
// none. After Stop the call is still passed on, only not recorded.
KOV_PROXY_ENTRY int32_t KOV_PROXY_CALL kov_trace_inp(uint32_t address) {
    const uint64_t time = kov::trace_proxy::Now();
    const int32_t answer = state.read(address);
    kov::trace_proxy::Record(time, Op::Read, address, static_cast<uint32_t>(answer), answer);
    return answer;
}

KOV_PROXY_ENTRY int32_t KOV_PROXY_CALL kov_trace_outp(uint32_t address, uint32_t value) {
    const uint64_t time = kov::trace_proxy::Now();
    const int32_t answer = state.write(address, value);
    kov::trace_proxy::Record(time, Op::Write, address, value, answer);
    return answer;
}

// The result travels as unsigned bits in value, and FormatRecord turns it back: -5 is written as
// -5 in the result field and as 0xFFFFFFFB in the answer field.
KOV_PROXY_ENTRY int32_t KOV_PROXY_CALL kov_trace_slot_limit(void) {
    const uint64_t time = kov::trace_proxy::Now();
    const int32_t answer = state.limit();
    kov::trace_proxy::Record(time, Op::SlotLimit, 0, static_cast<uint32_t>(answer), answer);
    return answer;
}

#if !defined(_WIN32)
// The SDK's names on Linux; the version script made for the SDK exports
// them. (The Windows export list gives the names to these functions.)
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the SDK's names.
KOV_PROXY_ENTRY int32_t _kov_inp(uint32_t address) __attribute__((alias("kov_trace_inp")));
// An alias is a second name for the same address, so the target has to be defined in this same
// source file.
KOV_PROXY_ENTRY int32_t _kov_outp(uint32_t address, uint32_t value)
    __attribute__((alias("kov_trace_outp")));
KOV_PROXY_ENTRY int32_t _kov_slot_limit(void) __attribute__((alias("kov_trace_slot_limit")));
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

} // extern "C"
