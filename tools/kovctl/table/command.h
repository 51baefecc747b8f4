// One subcommand of kovctl and what runs it, the output settings a command
// writes with, and the exit codes.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "table/args.h"

namespace kovctl {

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_FAILED_STATUS = 1, // an export answered a failing status
    EXIT_USAGE = 2,         // bad arguments: nothing was called
    EXIT_UNAVAILABLE = 3,   // no simulated backplane, or a simulator without the function
    EXIT_OUTPUT_FAILED = 4, // writing an output failed: standard output, or the simulator's files
    EXIT_INTERRUPTED = 130, // Ctrl-C ended a long command early (as shells count SIGINT)
};

struct Context {
    bool json = false;
    std::ostream *out = nullptr;
    std::ostream *err = nullptr;
    // Where a message comes from, e.g. "line 3: " in a script.
    std::string where;
    bool inScript = false;
};

struct Command;
using Handler = int (*)(Context &context, const Command &command, Args &args);

struct Command {
    std::string_view group;
    std::string_view name;
    std::string_view operands; // as the usage line shows them
    std::string_view summary;
    std::string_view exportName; // the driver export it calls, if any
    Handler run;
    std::string_view details = {}; // more lines for --help
};

// The command tables, one per group.
std::span<const Command> PwmCommands();
std::span<const Command> EncoderCommands();
std::span<const Command> PlanCommands();
std::span<const Command> StatusCommands();
std::span<const Command> WatchCommands();
std::span<const Command> SimCommands();

struct Group {
    std::string_view name;
    std::string_view summary;
    std::span<const Command> (*commands)();
};
std::span<const Group> Groups();
// Commands without a group (script, scan): group holds the command's name.
std::span<const Command> TopCommands();

int RunScan(Context &context, const Command &command, Args &args);

// Prints the message and the command's usage; nothing was called.
int UsageError(Context &context, const Command &command, const std::string &message);
// The simulator lacks what the command needs.
int Unavailable(Context &context, const Command &command, const std::string &message);

} // namespace kovctl
