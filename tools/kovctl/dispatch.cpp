/*
 * Takes one command line, already split into words, to a handler and back to an exit code.
 * RunCommandLine deals first with what needs no command (reference files, global options, an empty
 * line, the overview), then looks the first word up among the commands that stand alone and after
 * them among the groups. A found command gets its remaining words as Args, and its exit code goes
 * through CheckOutputs. Help for a command is answered before the simulator and the pending
 * configuration are checked, so neither can refuse it.
 */
#include "dispatch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "numbers.h"
#include "output.h"
#include "reference.h"
#include "serve/serve.h"
#include "shell.h"
#include "sim_library.h"
#include "sim_state.h"
#include "suggest.h"
#include "trace_commands.h"

namespace kovctl {

namespace {

int Script(Context &context, const Command &command, Args &args) {
    if (context.inScript) {
        return UsageError(context, command, "a script cannot run another script");
    }
    const std::string file = args.Text("script file");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return RunScript(context, {file});
}

// Stands in no table, so no lookup finds it. It only gives PrintVersion a command to report under;
// its handler is null and must not be called.
constexpr Command VERSION_COMMAND{"kovctl", "--version", "", "kovctl's and the drivers' versions",
                                  "",       nullptr};

// The named way into the shell; an empty line at a terminal reaches RunShell from RunCommandLine
// without passing here.
int Shell(Context &context, const Command &command, Args &args) {
    if (context.inScript) {
        return UsageError(context, command, "the shell runs from kovctl's own command line");
    }
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return RunShell(context);
}

// Commands that stand alone, without a group.
constexpr Command TOP_COMMANDS[] = {
    {"script", "", "FILE|-", "run a file or standard input (-), one command a line", "", &Script,
     "Lines run in order in this one process; # starts a comment. The exit code\n"
     "is that of the first line that failed, 0 when none did. A line holds at most\n"
     "4096 characters; a longer one stops the script (exit 2), as do a folder and a\n"
     "closed standard input."},
    {"shell", "", "", "commands typed at a prompt, with history and line editing", "", &Shell,
     "What kovctl alone starts at a terminal. One command a line, as in a script,\n"
     "in one process (so the drivers' tables carry from line to line); exit,\n"
     "quit or end of input ends it, Ctrl-C ends a watch. On Linux (libedit): the\n"
     "arrow keys edit and recall lines, Tab completes groups, commands and\n"
     "names, the history is kept in ~/.kovctl_history. On Windows the console's\n"
     "own editing and history (arrows, F7) serve, without completion. Read from\n"
     "a pipe or a file, it runs the lines as kovctl script - does."},
    {"scan", "", "", "every slot's module and firmware, and what is known of the slot limit",
     "kov_Varnel_GetFirmwareVersion kov_Ostrin_GetIndex kov_Ostrin_GetFirmwareVersion", &RunScan,
     "Writes no register and changes neither driver's table (Init is not called:\n"
     "it stops every channel). Per slot: kov_Varnel_GetFirmwareVersion; where it\n"
     "finds no PWM module, kov_Ostrin_GetIndex on axis 0; for an encoder module\n"
     "kov_Ostrin_GetFirmwareVersion. Only slots holding an encoder module tell\n"
     "anything of the encoder's slot limit."},
    {"serve", "", "[OPTION...]", "the test panel in a browser, served by this process", "",
     &serve::ServeCommand, serve::SERVE_DETAILS},
};

// Each row holds the function that gives the group's commands and not the list itself, so the
// table can be a compile-time constant. RunCommandLine calls it once the group is known.
constexpr Group GROUPS[] = {
    {"pwm", "kov_Varnel: the PWM output module", &PwmCommands},
    {"enc", "kov_Ostrin: the encoder module", &EncoderCommands},
    {"watch", "read at an interval until interrupted", &WatchCommands},
    {"plan", "PWM timing plans, without a module", &PlanCommands},
    {"status", "status names and meanings", &StatusCommands},
    {"sim", "the simulated backplane (PC only)", &SimCommands},
    {"trace", "trace files read back (PC only)", &TraceCommands},
};

// The bare word help is not matched: RunCommandLine takes it only as the first word of a line, and
// after a group it is looked up as a command name.
bool IsHelp(std::string_view token) {
    return token == "--help" || token == "-h";
}

// helpAt: the help that answers the mistake, "kovctl --help" or that of a group.
int GeneralError(Context &context, const std::string &message,
                 std::string_view helpAt = "kovctl --help") {
    // With --json the mistake goes to the output stream as an object, where a program reading
    // results finds it, and helpAt is left out.
    if (context.json) {
        *context.out << "{\"error\":\"usage\",\"message\":" << JsonString(context.where + message)
                     << "}\n";
    } else {
        *context.err << context.where << "kovctl: " << message << "\n"
                     << context.where << "see " << helpAt << "\n";
    }
    return EXIT_USAGE;
}

std::string DidYouMean(std::string_view word, std::span<const std::string_view> names,
                       std::string_view prefix) {
    // An empty answer means there is no name to offer, and the message stays as it is. Otherwise
    // the prefix makes the suggestion ready to type: in the group watch, enc becomes ; did you
    // mean 'watch enc'?
    const std::string_view best = Suggest(word, names);
    if (best.empty()) {
        return {};
    }
    std::string text = "; did you mean '";
    return text.append(prefix).append(best).append("'?");
}

// Suggestions come from both tables, since a first word may be either. A command that stands alone
// keeps its word in group and has an empty name, so the two tables give different members.
int UnknownGroup(Context &context, const std::string &word) {
    std::vector<std::string_view> names;
    const auto groupName = [](const Group &g) { return g.name; };
    const auto topName = [](const Command &c) { return c.group; };
    std::transform(std::begin(TOP_COMMANDS), std::end(TOP_COMMANDS), std::back_inserter(names),
                   topName);
    std::transform(std::begin(GROUPS), std::end(GROUPS), std::back_inserter(names), groupName);
    return GeneralError(context, "unknown command group " + QuoteOperand(word) +
                                     DidYouMean(word, names, ""));
}

int UnknownCommand(Context &context, const Group &group, const std::string &word) {
    std::vector<std::string_view> names;
    const std::span<const Command> commands = group.commands();
    std::transform(commands.begin(), commands.end(), std::back_inserter(names),
                   [](const Command &c) { return c.name; });
    const std::string name{group.name};
    return GeneralError(context,
                        "unknown command " + QuoteOperand(name + " " + word) +
                            DidYouMean(word, names, name + " "),
                        "kovctl " + name + " --help");
}

// Options that may stand anywhere on the line. They are taken out before the
// command is looked up; a failing one is reported as a usage error.
int TakeGlobalOptions(Context &context, std::vector<std::string> &tokens, bool &version) {
    std::vector<std::string> kept;
    for (const std::string &token : tokens) {
        if (token == "--json") {
            context.json = true;
        } else if (token == "--version") {
            // Only noted, so that the whole line is scanned first: --version --json prints the
            // versions as JSON.
            version = true;
        } else if (token == SESSION_OPTION || token == NEW_SESSION_OPTION) {
            return GeneralError(context, token + " belongs on kovctl's own command line, before "
                                                 "the first command runs");
        } else {
            kept.push_back(token);
        }
    }
    tokens = std::move(kept);
    return EXIT_OK;
}

int PrintVersion(Context &context) {
    Report report(context, VERSION_COMMAND);
    report.Text("kovctl", "kovctl", KOVCTL_VERSION);
    // The version is taken as 16 unsigned bits, so 0x0102 gives the text 0x0102 and the number
    // 258, and a set top bit cannot make it negative.
    report.Add("kov_Varnel", "kov_Varnel",
               "0x" + Hex(static_cast<uint16_t>(kov_Varnel_GetLibVersion()), 4),
               std::to_string(static_cast<uint16_t>(kov_Varnel_GetLibVersion())));
    report.Add("kov_Ostrin", "kov_Ostrin",
               "0x" + Hex(static_cast<uint16_t>(kov_Ostrin_GetLibVersion()), 4),
               std::to_string(static_cast<uint16_t>(kov_Ostrin_GetLibVersion())));
    report.Text("backplane", "backplane",
                SimulatorPresent() ? "simulated (UlvexSDK with the control API)"
                                   : "the platform's UlvexSDK");
    return report.Finish();
}

// The control functions a sim command names must all be in the loaded SDK.
int CheckSimulator(Context &context, const Command &command) {
    if (!SimulatorPresent()) {
        return Unavailable(context, command,
                           "no simulated backplane: the loaded UlvexSDK has no control functions");
    }
    // exportName lists the names with single spaces between them; two in a row would make an empty
    // name. The first one missing is the one reported.
    std::string_view names = command.exportName;
    while (!names.empty()) {
        const size_t space = names.find(' ');
        // The copy is needed for c_str: a view into the middle of the list does not end in a null
        // character.
        const std::string name{names.substr(0, space)};
        if (FindSimFunction(name.c_str()) == nullptr) {
            return Unavailable(context, command,
                               "not supported by this simulator (it has no " + name + ")");
        }
        // After the last name find gives npos, and npos + 1 wraps round to 0, which would take the
        // same name again without end; the empty view stops the loop.
        names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
    }
    return EXIT_OK;
}

} // namespace

std::span<const Group> Groups() {
    return GROUPS;
}

std::span<const Command> TopCommands() {
    return TOP_COMMANDS;
}

namespace {

// kovctl --bash-completion FILE and --man-page FILE: what the build installs
// beside kovctl, written from the command tables. Not for users: not in
// --help.
int WriteReference(Context &context, const std::vector<std::string> &tokens) {
    if (tokens.size() != 2) {
        return GeneralError(context, tokens[0] + " needs one file");
    }
    // Binary mode keeps the line ends as written on Windows too.
    std::ofstream file(tokens[1], std::ios::binary);
    if (tokens[0] == "--bash-completion") {
        PrintBashCompletion(file);
    } else {
        PrintManPage(file);
    }
    // Closing writes out what is still buffered, so the test comes after it. A file that could not
    // be opened also leaves the stream failed, so one test covers opening and writing.
    file.close();
    if (!file) {
        *context.err << "kovctl: cannot write " << tokens[1] << "\n";
        return EXIT_OUTPUT_FAILED;
    }
    return EXIT_OK;
}

} // namespace

// The context is a copy: what --json sets in it is gone when the line is done.
int RunCommandLine(Context context, std::vector<std::string> tokens) {
    // Only recognised as the first word, and before the global options are taken out, so the next
    // word is the file whatever it says.
    if (!tokens.empty() && (tokens[0] == "--bash-completion" || tokens[0] == "--man-page")) {
        return WriteReference(context, tokens);
    }
    bool version = false;
    if (const int bad = TakeGlobalOptions(context, tokens, version); bad != EXIT_OK) {
        return bad;
    }
    if (version) {
        return PrintVersion(context);
    }
    if (tokens.empty()) {
        if (!context.inScript && InteractiveTerminal()) {
            return RunShell(context);
        }
        return GeneralError(context, "no command given");
    }
    if (IsHelp(tokens[0]) || tokens[0] == "help") {
        PrintOverview(*context.out);
        return EXIT_OK;
    }
    const std::vector<std::string> rest(tokens.begin() + 1, tokens.end());
    const bool wantsHelp = std::any_of(rest.begin(), rest.end(), IsHelp);
    const auto top = std::find_if(std::begin(TOP_COMMANDS), std::end(TOP_COMMANDS),
                                  [&](const Command &c) { return c.group == tokens[0]; });
    if (top != std::end(TOP_COMMANDS)) {
        if (wantsHelp) {
            PrintCommandHelp(*context.out, *top);
            return EXIT_OK;
        }
        Args args(rest);
        // Skipped for lines of a script, which are thus not checked one by one.
        if (!context.inScript) {
            if (const int refused = RefusePendingConfig(context); refused != EXIT_OK) {
                return refused;
            }
        }
        return CheckOutputs(context, top->run(context, *top, args));
    }
    const auto group = std::find_if(std::begin(GROUPS), std::end(GROUPS),
                                    [&](const Group &g) { return g.name == tokens[0]; });
    if (group == std::end(GROUPS)) {
        return UnknownGroup(context, tokens[0]);
    }
    if (rest.empty() || IsHelp(rest[0])) {
        // Help that was asked for goes to the output with EXIT_OK; a group named alone is a
        // mistake, so the same text goes to the error stream with EXIT_USAGE.
        PrintGroupHelp(rest.empty() ? *context.err : *context.out, *group);
        return rest.empty() ? EXIT_USAGE : EXIT_OK;
    }
    const std::span<const Command> commands = group->commands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command &c) { return c.name == rest[0]; });
    if (command == commands.end()) {
        return UnknownCommand(context, *group, rest[0]);
    }
    if (wantsHelp) {
        PrintCommandHelp(*context.out, *command);
        return EXIT_OK;
    }
    if (command->group == "sim") {
        const int available = CheckSimulator(context, *command);
        if (available != EXIT_OK) {
            return available;
        }
    }
    // Commands that reach the backplane never run on a layout other than
    // the one asked for.
    if (group->name != "plan" && group->name != "status" && !context.inScript) {
        // All groups but plan and status come here, so trace and sim do too.
        if (const int refused = RefusePendingConfig(context); refused != EXIT_OK) {
            return refused;
        }
    }
    // rest is not empty here, as the test for group help above has returned otherwise, so
    // rest.begin() + 1 is a valid start.
    Args args(std::vector<std::string>(rest.begin() + 1, rest.end()));
    return CheckOutputs(context, command->run(context, *command, args));
}

} // namespace kovctl
