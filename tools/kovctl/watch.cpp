// kovctl watch ...: reads at an interval until interrupted (or --count
// reads), one line per read.
#include <chrono>
#include <cstdint>
#include <string>

#include "command.h"
#include "interrupt.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "output.h"

namespace kovctl {

namespace {

constexpr uint64_t DEFAULT_INTERVAL_MS = 500;
// One day: a longer interval is a typo more likely than a wish.
constexpr uint64_t LONGEST_INTERVAL_MS = 86400000;
constexpr uint64_t FOREVER = 0;

struct Schedule {
    uint64_t intervalMs;
    uint64_t count; // FOREVER: until interrupted
};

Schedule TakeSchedule(Args &args) {
    return {args.Option("--interval", DEFAULT_INTERVAL_MS, 0, LONGEST_INTERVAL_MS),
            args.Option("--count", FOREVER, 0, UINT64_MAX)};
}

// Calls read once per interval; stops early on an interrupt or when read
// answers a failing exit code.
template <typename Read> int Repeat(const Schedule &schedule, Read read) {
    const InterruptCatch interrupt;
    int exitCode = EXIT_OK;
    for (uint64_t n = 0; schedule.count == FOREVER || n < schedule.count; ++n) {
        if (n > 0) {
            InterruptCatch::Sleep(std::chrono::milliseconds(schedule.intervalMs));
        }
        if (InterruptCatch::Interrupted()) {
            break;
        }
        exitCode = read();
        if (exitCode != EXIT_OK) {
            break;
        }
    }
    return exitCode;
}

int WatchEncoder(Context &context, const Command &command, Args &args) {
    const Schedule schedule = TakeSchedule(args);
    const int32_t slot = args.Slot();
    const int32_t axis = args.Int("axis");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    bool started = false;
    kov_position_tracker tracker{};
    return Repeat(schedule, [&] {
        uint32_t count = 0;
        int32_t first = 0;
        int32_t second = 0;
        int32_t index = 0;
        Report report(context, command);
        int32_t status = kov_Ostrin_Read32BitEncoder(slot, axis, &count);
        if (status == 0) {
            status = kov_Ostrin_GetLineStatus(slot, axis, &first, &second, &index);
        }
        if (status == 0) {
            int64_t position = 0;
            if (started) {
                position = kov_tracker_update(&tracker, count);
            } else {
                kov_tracker_start(&tracker, count);
                position = tracker.position;
                started = true;
            }
            report.Add("count", "count", std::to_string(count), std::to_string(count));
            report.Number("position", "position", position);
            report.Add("lines", "lines",
                       std::to_string(first) + " " + std::to_string(second) + " " +
                           std::to_string(index),
                       "[" + std::to_string(first) + "," + std::to_string(second) + "," +
                           std::to_string(index) + "]");
        } else {
            report.Status(status, kov_status_text_of(KOV_LIBRARY_OSTRIN, status));
        }
        return report.Finish();
    });
}

int WatchInputs(Context &context, const Command &command, Args &args) {
    const Schedule schedule = TakeSchedule(args);
    const int32_t slot = args.Slot();
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Repeat(schedule, [&] {
        int32_t value = 0;
        Report report(context, command);
        const int16_t status = kov_Varnel_GetDI(slot, &value, nullptr);
        if (status == 0) {
            std::string bits;
            for (int n = 0; n < 8; ++n) {
                bits += ((static_cast<uint32_t>(value) >> static_cast<unsigned>(n)) & 1U) != 0
                            ? '1'
                            : '0';
            }
            report.Add("inputs", "inputs",
                       "0x" + Hex(static_cast<uint32_t>(value), 2) + " (0..7: " + bits + ")",
                       std::to_string(value));
        } else {
            report.Status(status, kov_status_text_of(KOV_LIBRARY_VARNEL, status));
        }
        return report.Finish();
    });
}

constexpr Command COMMANDS[] = {
    {"watch", "enc", "SLOT AXIS [--interval MS] [--count N]",
     "an axis's count, 64-bit position and lines (first second index)", "", &WatchEncoder,
     "Reads every MS milliseconds (500; 0 to 86400000) until Ctrl-C, or N times."},
    {"watch", "di", "SLOT [--interval MS] [--count N]", "the PWM module's digital inputs", "",
     &WatchInputs, "Reads every MS milliseconds (500; 0 to 86400000) until Ctrl-C, or N times."},
};

} // namespace

std::span<const Command> WatchCommands() {
    return COMMANDS;
}

} // namespace kovctl
