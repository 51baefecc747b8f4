/*
 * Reads trace files through the simulator's control functions and turns the answers into reports.
 * Decode lists the accesses of a file, while RunSimReplay runs a recording against the simulator's
 * model and reports where the two differ. Both pass a buffer for the error text and report a
 * failed call as REFUSED with that text. Only decode is in the table here; the replay is a plain
 * function for other code to call, with the trace path as its first value and the VCD path as its
 * second.
 */
#include "commands/trace_commands.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "commands/sim_library.h"
#include "results/output.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

using DecodeFn = decltype(&ulvex_sim_trace_file_decode);
using ReplayFn = decltype(&ulvex_sim_trace_replay);

constexpr std::size_t ERROR_CHARS = 512;

// context: the std::vector<std::string> to collect into.
void ULVEX_SIM_CALL Collect(void *context, const char *line, size_t size) {
    // Built from pointer and size, so the line needs no terminator, and copied, so nothing depends
    // on the pointer after the callback returns.
    static_cast<std::vector<std::string> *>(context)->emplace_back(line, size);
}

constexpr Operand FILE_OPERAND[] = {
    {.placeholder = "FILE", .what = "trace file", .type = OperandType::TEXT, .file = true}};

int Decode(Context &context, const Command &command, const Values &values) {
    const std::string &path = values.Text(0);
    const auto decode = SimCast<DecodeFn>(FindSimFunction("ulvex_sim_trace_file_decode"));
    Report report(context, command);
    std::vector<std::string> lines;
    std::vector<std::string> objects;
    char error[ERROR_CHARS] = {};
    // The file is decoded twice: 0 asks for lines of text, 1 for the same accesses as JSON
    // objects. The second pass runs only if the first succeeds, so error holds the text of the
    // pass that failed.
    if (decode(path.c_str(), 0, &Collect, &lines, error, sizeof error) < 0 ||
        decode(path.c_str(), 1, &Collect, &objects, error, sizeof error) < 0) {
        report.Status(-1, {"REFUSED", error});
        return report.Finish();
    }
    std::string text = lines.empty() ? "none" : std::to_string(lines.size()) + " accesses";
    for (const std::string &line : lines) {
        text += "\n  " + line;
    }
    Json json = Json::array();
    // Each object is parsed rather than added as a string, so that the array holds real objects
    // and not quoted text. Every collected string must therefore be a complete JSON value.
    std::transform(objects.begin(), objects.end(), std::back_inserter(json),
                   [](const std::string &object) { return Json::parse(object); });
    report.Add("accesses", "accesses", text, std::move(json));
    return report.Finish();
}

// Any value other than the two module kinds is named "empty".
std::string ModuleName(int32_t module) {
    return module == ULVEX_SIM_PWM ? "pwm" : module == ULVEX_SIM_ENCODER ? "enc" : "empty";
}

constexpr Command COMMANDS[] = {
    {"trace",
     "decode",
     FILE_OPERAND,
     "every access of a trace file in words: the simulator's, or a trace proxy's",
     "ulvex_sim_trace_file_decode",
     Kind::READS,
     &Decode,
     "One line per access, in sequence order: its time in microseconds (for a\n"
     "proxy's trace also its sequence number and thread), then slot, module,\n"
     "register and fields as the simulator's trace words them. The modules are\n"
     "named by the trace's own reads of their identification registers. Needs the\n"
     "simulated backplane's UlvexSDK (a PC).",
     {},
     PanelOffer::NOT_OFFERED},
};

} // namespace

std::span<const Command> TraceCommands() {
    return COMMANDS;
}

int RunSimReplay(Context &context, const Command &command, const Values &values) {
    const std::string &path = values.Text(0);
    const std::string &vcd = values.Text(1);
    const auto replay = SimCast<ReplayFn>(FindSimFunction("ulvex_sim_trace_replay"));
    ulvex_sim_replay_report result{};
    char error[ERROR_CHARS] = {};
    Report report(context, command);
    // An empty VCD path becomes null, which tells the simulator that no file is wanted.
    if (replay(path.c_str(), vcd.empty() ? nullptr : vcd.c_str(), &result, error, sizeof error) !=
        0) {
        report.Status(-1, {"REFUSED", error});
        return report.Finish();
    }
    std::string modules;
    Json json = Json::array();
    // The JSON array gets an entry for every slot, so its index is the slot number, while the text
    // names occupied slots only. A PWM module in slot 0 and an encoder in slot 3 read "slot 0 pwm,
    // slot 3 enc".
    for (int slot = 0; slot < 8; ++slot) {
        json.push_back(ModuleName(result.modules[slot]));
        if (result.modules[slot] != ULVEX_SIM_EMPTY) {
            modules += (modules.empty() ? "slot " : ", slot ") + std::to_string(slot) + ' ' +
                       ModuleName(result.modules[slot]);
        }
    }
    report.Add("modules", "modules", modules.empty() ? "none" : modules, std::move(json));
    report.Number("accesses", "accesses", static_cast<int64_t>(result.records));
    report.Number("from", "start_us", static_cast<int64_t>(result.start_us), "us");
    if (result.cut_short != 0) {
        report.Number("cut short by a kill", "cut_short", static_cast<int64_t>(result.cut_short));
    }
    report.Number("compared", "compared", static_cast<int64_t>(result.compared));
    report.Number("differences", "differences", static_cast<int64_t>(result.differences));
    // The replay itself succeeded here, so the counts above stay in the report, but any difference
    // still makes the status -1. Only the first one is described; the text shows address and
    // values in hexadecimal, the JSON keeps them as numbers.
    if (result.differences != 0) {
        const std::string where = std::to_string(result.first_time_us) + " us, seq " +
                                  std::to_string(result.first_sequence) + ", address 0x" +
                                  Hex(result.first_address, 4) + ": recorded 0x" +
                                  Hex(result.first_recorded, 2) + ", the model 0x" +
                                  Hex(result.first_model, 2);
        report.Add("first difference", "first_difference", where,
                   Json{{"time_us", result.first_time_us},
                        {"seq", result.first_sequence},
                        {"address", result.first_address},
                        {"recorded", result.first_recorded},
                        {"model", result.first_model}});
        report.Status(-1, {"DIFFERS", "a read answered otherwise than the model does"});
    }
    if (!vcd.empty()) {
        report.Text("vcd", "vcd", vcd);
    }
    return report.Finish();
}

} // namespace kovctl
