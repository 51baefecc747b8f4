#include "dispatch.h"

#include <algorithm>
#include <string_view>

#include "output.h"
#include "serve/serve.h"
#include "sim_library.h"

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

// Commands that stand alone, without a group.
constexpr Command TOP_COMMANDS[] = {
    {"script", "", "FILE|-", "run a file or standard input (-), one command a line", "", &Script,
     "Lines run in order in this one process; # starts a comment. The exit code\n"
     "is that of the first line that failed, 0 when none did."},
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

constexpr Group GROUPS[] = {
    {"pwm", "kov_Varnel: the PWM output module", &PwmCommands},
    {"enc", "kov_Ostrin: the encoder module", &EncoderCommands},
    {"watch", "read at an interval until interrupted", &WatchCommands},
    {"plan", "PWM timing plans, without a module", &PlanCommands},
    {"status", "status names and meanings", &StatusCommands},
    {"sim", "the simulated backplane (PC only)", &SimCommands},
};

bool IsHelp(std::string_view token) {
    return token == "--help" || token == "-h";
}

int GeneralError(Context &context, const std::string &message) {
    if (context.json) {
        *context.out << "{\"error\":\"usage\",\"message\":" << JsonString(context.where + message)
                     << "}\n";
    } else {
        *context.err << context.where << "kovctl: " << message << "\n"
                     << context.where << "see kovctl --help\n";
    }
    return EXIT_USAGE;
}

// The control functions a sim command names must all be in the loaded SDK.
int CheckSimulator(Context &context, const Command &command) {
    if (!SimulatorPresent()) {
        return Unavailable(context, command,
                           "no simulated backplane: the loaded UlvexSDK has no control functions");
    }
    std::string_view names = command.exportName;
    while (!names.empty()) {
        const size_t space = names.find(' ');
        const std::string name{names.substr(0, space)};
        if (FindSimFunction(name.c_str()) == nullptr) {
            return Unavailable(context, command,
                               "not supported by this simulator (it has no " + name + ")");
        }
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

int RunCommandLine(Context context, std::vector<std::string> tokens) {
    size_t first = 0;
    while (first < tokens.size() && tokens[first] == "--json") {
        context.json = true;
        ++first;
    }
    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(first));
    if (tokens.empty()) {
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
        return top->run(context, *top, args);
    }
    const auto group = std::find_if(std::begin(GROUPS), std::end(GROUPS),
                                    [&](const Group &g) { return g.name == tokens[0]; });
    if (group == std::end(GROUPS)) {
        return GeneralError(context, "unknown command group '" + tokens[0] + "'");
    }
    if (rest.empty() || IsHelp(rest[0])) {
        PrintGroupHelp(rest.empty() ? *context.err : *context.out, *group);
        return rest.empty() ? EXIT_USAGE : EXIT_OK;
    }
    const std::span<const Command> commands = group->commands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command &c) { return c.name == rest[0]; });
    if (command == commands.end()) {
        return GeneralError(context,
                            "unknown command '" + std::string{group->name} + " " + rest[0] + "'");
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
    Args args(std::vector<std::string>(rest.begin() + 1, rest.end()));
    return command->run(context, *command, args);
}

} // namespace kovctl
