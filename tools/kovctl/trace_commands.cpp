/*
 * Prints trace files in words and replays them against the simulator's model, through functions
 * looked up by name in the loaded library. Both handlers take their operands first, check
 * args.Done() next, and only then hand the path to the library, with a buffer for the reason of a
 * refusal. Decoding streams its lines straight to context.out through a callback. A replay fills
 * one result structure, which becomes the rows of a Report.
 */
#include "trace_commands.h"

#include <cstdint>
#include <ostream>
#include <string>

#include "output.h"
#include "sim_library.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

using DecodeFn = decltype(&ulvex_sim_trace_file_decode);
using ReplayFn = decltype(&ulvex_sim_trace_replay);

constexpr std::size_t ERROR_CHARS = 512;

// context: the std::ostream to print to.
void ULVEX_SIM_CALL PrintLine(void *context, const char *line, size_t size) {
    // The length is passed on explicitly, so the line needs no terminating null; the newline is
    // added here.
    static_cast<std::ostream *>(context)->write(line, static_cast<std::streamsize>(size)).put('\n');
}

int Decode(Context &context, const Command &command, Args &args) {
    const std::string path = args.Text("file");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // The lookup gives null when the loaded library has no such function, so it is tested before
    // the call.
    const auto decode = SimCast<DecodeFn>(FindSimFunction("ulvex_sim_trace_file_decode"));
    if (decode == nullptr) {
        return Unavailable(context, command,
                           "the loaded UlvexSDK cannot read trace files: decode them on a PC, "
                           "with the simulated backplane");
    }
    // Zeroed, so that it reads as an empty string if nothing is written to it.
    char error[ERROR_CHARS] = {};
    // Only a negative result is a refusal. Lines printed before one stay in the output, and the
    // Report is made only on that path, so a successful decode prints nothing but the trace.
    if (decode(path.c_str(), context.json ? 1 : 0, &PrintLine, context.out, error, sizeof error) <
        0) {
        Report report(context, command);
        report.Status(-1, {"REFUSED", error});
        return report.Finish();
    }
    return EXIT_OK;
}

// Every value that is neither of the two known modules comes out as "empty".
std::string ModuleName(int32_t module) {
    return module == ULVEX_SIM_PWM ? "pwm" : module == ULVEX_SIM_ENCODER ? "enc" : "empty";
}

constexpr Command COMMANDS[] = {
    {"trace", "decode", "FILE",
     "every access of a trace file in words: the simulator's, or a trace proxy's",
     "ulvex_sim_trace_file_decode", &Decode,
     "One line per access, in sequence order: its time in microseconds (for a\n"
     "proxy's trace also its sequence number and thread), then slot, module,\n"
     "register and fields as the simulator's trace words them. The modules are\n"
     "named by the trace's own reads of their identification registers. With\n"
     "--json, one JSON object per access and line. Needs the simulated backplane's\n"
     "UlvexSDK (a PC)."},
};

} // namespace

std::span<const Command> TraceCommands() {
    return COMMANDS;
}

int RunSimReplay(Context &context, const Command &command, Args &args) {
    const std::string path = args.Text("file");
    // An empty string stands for no VCD operand: it becomes a null pointer in the call below and
    // leaves out the row at the end.
    const std::string vcd = args.HasMore() ? args.Text("vcd") : std::string();
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    const auto replay = SimCast<ReplayFn>(FindSimFunction("ulvex_sim_trace_replay"));
    ulvex_sim_replay_report result{};
    char error[ERROR_CHARS] = {};
    Report report(context, command);
    if (replay(path.c_str(), vcd.empty() ? nullptr : vcd.c_str(), &result, error, sizeof error) !=
        0) {
        report.Status(-1, {"REFUSED", error});
        return report.Finish();
    }
    // The text lists occupied slots only, while the JSON array keeps all eight entries so that its
    // index is the slot. With a PWM module in slot 2 alone, the text is "slot 2 pwm" and the array
    // holds "pwm" at index 2 and "empty" elsewhere.
    std::string modules;
    std::string json = "[";
    for (int slot = 0; slot < 8; ++slot) {
        json += (slot != 0 ? "," : "") + JsonString(ModuleName(result.modules[slot]));
        if (result.modules[slot] != ULVEX_SIM_EMPTY) {
            modules += (modules.empty() ? "slot " : ", slot ") + std::to_string(slot) + ' ' +
                       ModuleName(result.modules[slot]);
        }
    }
    report.Add("modules", "modules", modules.empty() ? "none" : modules, json + "]");
    report.Number("accesses", "accesses", static_cast<int64_t>(result.records));
    report.Number("from", "start_us", static_cast<int64_t>(result.start_us), "us");
    if (result.cut_short != 0) {
        report.Number("cut short by a kill", "cut_short", static_cast<int64_t>(result.cut_short));
    }
    report.Number("compared", "compared", static_cast<int64_t>(result.compared));
    report.Number("differences", "differences", static_cast<int64_t>(result.differences));
    if (result.differences != 0) {
        const std::string where = std::to_string(result.first_time_us) + " us, seq " +
                                  std::to_string(result.first_sequence) + ", address 0x" +
                                  Hex(result.first_address, 4) + ": recorded 0x" +
                                  Hex(result.first_recorded, 2) + ", the model 0x" +
                                  Hex(result.first_model, 2);
        // The JSON has plain decimal numbers where the text has hexadecimal: address 0x0102 is 258
        // here.
        report.Add("first difference", "first_difference", where,
                   "{\"time_us\":" + std::to_string(result.first_time_us) +
                       ",\"seq\":" + std::to_string(result.first_sequence) +
                       ",\"address\":" + std::to_string(result.first_address) +
                       ",\"recorded\":" + std::to_string(result.first_recorded) +
                       ",\"model\":" + std::to_string(result.first_model) + "}");
        // A difference sets a failing status, but the rows already added stay and the vcd row
        // still follows.
        report.Status(-1, {"DIFFERS", "a read answered otherwise than the model does"});
    }
    if (!vcd.empty()) {
        report.Text("vcd", "vcd", vcd);
    }
    return report.Finish();
}

} // namespace kovctl
