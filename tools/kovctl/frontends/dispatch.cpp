/*
 * Runs one line of words against the command tables of the Catalog that the context points to,
 * which must therefore be set. The words of an ordinary line pass through NormalizeLine, then
 * TakeGlobalOptions, and only then is the first one matched: help, a command that stands alone, or
 * a group with its command. ParseOperands turns the remaining words into Values before a handler
 * is called, so a line that does not fit its command's row never reaches the handler. RunRow
 * offers the last part of this path, the simulator check and the run, for a command already
 * chosen.
 */
#include "frontends/dispatch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include "commands/sim_library.h"
#include "commands/sim_state.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "results/output.h"
#include "table/command.h"
#include "table/numbers.h"
#include "table/options.h"
#include "table/reference.h"
#include "table/suggest.h"

namespace kovctl {

namespace {

bool IsHelp(std::string_view token) {
    return token == "--help" || token == "-h";
}

// helpAt: the help that answers the mistake, "kovctl --help" or that of a group.
int GeneralError(Context &context, const std::string &message,
                 std::string_view helpAt = "kovctl --help") {
    if (context.json) {
        WriteJson(*context.out, Located(context, {{"error", "usage"}, {"message", message}}));
        *context.out << "\n";
    } else {
        *context.err << context.where << "kovctl: " << message << "\n"
                     << context.where << "see " << helpAt << "\n";
    }
    return EXIT_USAGE;
}

std::string DidYouMean(std::string_view word, std::span<const std::string_view> names,
                       std::string_view prefix) {
    // Suggest works on the bare names, and the prefix is added afterwards: di in the group watch
    // is offered as 'watch di'. An empty answer adds nothing to the message.
    const std::string_view best = Suggest(word, names);
    if (best.empty()) {
        return {};
    }
    std::string text = "; did you mean '";
    return text.append(prefix).append(best).append("'?");
}

int UnknownGroup(Context &context, const std::string &word) {
    std::vector<std::string_view> names;
    const auto groupName = [](const Group &g) { return g.name; };
    const auto topName = [](const Command &c) { return c.group; };
    const Catalog &catalog = *context.catalog;
    // Both kinds of first word are offered; a command that stands alone is known by its group
    // member, not its name.
    std::transform(catalog.top.begin(), catalog.top.end(), std::back_inserter(names), topName);
    std::transform(catalog.groups.begin(), catalog.groups.end(), std::back_inserter(names),
                   groupName);
    return GeneralError(context, "unknown command group " + QuoteOperand(word) +
                                     DidYouMean(word, names, ""));
}

int UnknownCommand(Context &context, const Group &group, const std::string &word) {
    std::vector<std::string_view> names;
    const std::span<const Command> commands = group.commands;
    std::transform(commands.begin(), commands.end(), std::back_inserter(names),
                   [](const Command &c) { return c.name; });
    const std::string name{group.name};
    return GeneralError(context,
                        "unknown command " + QuoteOperand(name + " " + word) +
                            DidYouMean(word, names, name + " "),
                        "kovctl " + name + " --help");
}

// help [GROUP [COMMAND]], --help GROUP..., GROUP help [COMMAND]: the
// overview, a group's commands or one command's use, on standard output.
int Help(Context &context, const std::vector<std::string> &words) {
    const Catalog &catalog = *context.catalog;
    if (words.empty()) {
        PrintOverview(*context.out, catalog);
        return EXIT_OK;
    }
    // Both lookups are done before the number of words is judged, because the limit depends on
    // what the first word is.
    const auto top = std::find_if(catalog.top.begin(), catalog.top.end(),
                                  [&](const Command &c) { return c.group == words[0]; });
    const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                    [&](const Group &g) { return g.name == words[0]; });
    // A command that stands alone takes no second word, a group takes a command: help watch enc x
    // has a limit of 2 and names words[2], x, as the word too many.
    const std::size_t most = top != catalog.top.end() ? 1 : 2;
    if (words.size() > most) {
        return GeneralError(context, "help takes a group and one of its commands, not " +
                                         QuoteOperand(words[most]));
    }
    if (top != catalog.top.end()) {
        PrintCommandHelp(*context.out, *top);
        return EXIT_OK;
    }
    if (group == catalog.groups.end()) {
        return UnknownGroup(context, words[0]);
    }
    if (words.size() == 1) {
        PrintGroupHelp(*context.out, *group);
        return EXIT_OK;
    }
    const std::span<const Command> commands = group->commands;
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command &c) { return c.name == words[1]; });
    if (command == commands.end()) {
        return UnknownCommand(context, *group, words[1]);
    }
    PrintCommandHelp(*context.out, *command);
    return EXIT_OK;
}

// Options that may stand anywhere on the line. They are taken out before the
// command is looked up; a failing one is reported as a usage error.
int TakeGlobalOptions(Context &context, std::vector<std::string> &tokens, bool &version) {
    std::vector<std::string> kept;
    // Words from this index on belong to the command even if they look like options, so a --json
    // there is kept as an operand.
    const std::size_t end = OptionsEnd(tokens);
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        const std::string &token = tokens[at];
        const bool option = at < end;
        if (option && token == "--json") {
            context.json = true;
        } else if (option && token == "--quiet") {
            context.quiet = true;
        } else if (option && token == "--version") {
            // Only noted here: the scan goes on, so a --quiet or --json after it still counts for
            // PrintVersion.
            version = true;
        } else if (option && (token == SESSION_OPTION || token == NEW_SESSION_OPTION)) {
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
    // The row is there for the report's sake only: it is in no catalog and its handler is null.
    static constexpr Command VERSION_COMMAND{
        "kovctl", "--version", {}, "kovctl's and the drivers' versions", "", Kind::LOCAL, nullptr};
    Report report(context, VERSION_COMMAND);
    report.Text("kovctl", "kovctl", KOVCTL_VERSION);
    // The text is hexadecimal, the value the plain number of the same 16 bits: 0x0102 goes with
    // 258.
    report.Add("kov_Varnel", "kov_Varnel",
               "0x" + Hex(static_cast<uint16_t>(kov_Varnel_GetLibVersion()), 4),
               static_cast<uint16_t>(kov_Varnel_GetLibVersion()));
    report.Add("kov_Ostrin", "kov_Ostrin",
               "0x" + Hex(static_cast<uint16_t>(kov_Ostrin_GetLibVersion()), 4),
               static_cast<uint16_t>(kov_Ostrin_GetLibVersion()));
    report.Text("backplane", "backplane",
                SimulatorPresent() ? "simulated (UlvexSDK with the control API)"
                                   : "the platform's UlvexSDK");
    report.Add("", "results_schema", "", RESULTS_SCHEMA);
    return report.Finish();
}

// The control functions a sim command names must all be in the loaded SDK.
int CheckSimulator(Context &context, const Command &command) {
    if (!SimulatorPresent()) {
        return Unavailable(context, command,
                           "no simulated backplane: the loaded UlvexSDK has no control functions");
    }
    // calls holds the names parted by single spaces. With two names, the first pass cuts at the
    // space and the second, finding none, takes what is left.
    std::string_view names = command.calls;
    while (!names.empty()) {
        const size_t space = names.find(' ');
        const std::string name{names.substr(0, space)};
        if (FindSimFunction(name.c_str()) == nullptr) {
            return Unavailable(context, command,
                               "not supported by this simulator (it has no " + name + ")");
        }
        // npos + 1 is 0, so without the test the last name would be looked up over and over.
        names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
    }
    return EXIT_OK;
}

// kovctl --bash-completion FILE and --man-page FILE: what the build installs
// beside kovctl, written from the command tables. Not for users: not in
// --help.
int WriteReference(Context &context, const std::vector<std::string> &tokens) {
    if (tokens.size() != 2) {
        return GeneralError(context, tokens[0] + " needs one file");
    }
    std::ofstream file(tokens[1], std::ios::binary);
    if (tokens[0] == "--bash-completion") {
        PrintBashCompletion(file, *context.catalog);
    } else {
        PrintManPage(file, *context.catalog);
    }
    // The stream's state is final only after close, which flushes; it also shows a failed open,
    // for which there is no test of its own above.
    file.close();
    if (!file) {
        *context.err << "kovctl: cannot write " << tokens[1] << "\n";
        return EXIT_OUTPUT_FAILED;
    }
    return EXIT_OK;
}

// The operands by the command's row, then the handler.
int Run(Context &context, const Command &command, const std::vector<std::string> &words,
        Values &values) {
    std::string error;
    // Operands are parsed into the caller's Values, which it can still look at after the run.
    if (!ParseOperands(command, words, values, error)) {
        return UsageError(context, command, error);
    }
    return CheckOutputs(context, command.run(context, command, values));
}

int Run(Context &context, const Command &command, const std::vector<std::string> &words) {
    Values values;
    return Run(context, command, words, values);
}

} // namespace

// Neither answers help nor asks RefusePendingConfig, as RunCommandLine does on its way; a caller
// that wants either sees to it before the call.
int RunRow(Context &context, const Command &command, const std::vector<std::string> &words,
           Values &values) {
    if (command.group == "sim") {
        if (const int available = CheckSimulator(context, command); available != EXIT_OK) {
            return available;
        }
    }
    return Run(context, command, words, values);
}

int NormalizeLine(Context &context, std::vector<std::string> &tokens) {
    OptionRefusal refusal;
    if (NormalizeOptions(*context.catalog, tokens, refusal)) {
        return EXIT_OK;
    }
    // Asked for as the line was typed: the refusal is the line's result.
    const std::span<const std::string> typed{tokens.data(), OptionsEnd(tokens)};
    // TakeGlobalOptions has not run yet, so JSON is looked for by hand: --json in full, or a j in
    // a cluster of short options. -qj counts; --object does not, as its second character is a
    // dash, nor does a lone -.
    if (std::any_of(typed.begin(), typed.end(), [](const std::string &word) {
            return word == "--json" || (word.size() > 1 && word[0] == '-' && word[1] != '-' &&
                                        word.find('j') != std::string::npos);
        })) {
        context.json = true;
    }
    // A refusal tied to a command goes out as that command's usage error; one without a command
    // points to refusal.helpAt.
    return refusal.command != nullptr ? UsageError(context, *refusal.command, refusal.message)
                                      : GeneralError(context, refusal.message, refusal.helpAt);
}

int RunCommandLine(Context context, std::vector<std::string> tokens) {
    const Catalog &catalog = *context.catalog;
    // These two count only as the first word, and the rest of the line is then not read as
    // options.
    if (!tokens.empty() && (tokens[0] == "--bash-completion" || tokens[0] == "--man-page")) {
        return WriteReference(context, tokens);
    }
    // TakeGlobalOptions compares long names only, so the line has to be normalised before it runs.
    if (const int bad = NormalizeLine(context, tokens); bad != EXIT_OK) {
        return bad;
    }
    bool version = false;
    if (const int bad = TakeGlobalOptions(context, tokens, version); bad != EXIT_OK) {
        return bad;
    }
    // The versions are printed whatever command stands on the line, and that command is not run.
    if (version) {
        return PrintVersion(context);
    }
    const auto topNamed = [&](std::string_view name) {
        return std::find_if(catalog.top.begin(), catalog.top.end(),
                            [&](const Command &c) { return c.group == name; });
    };
    if (tokens.empty()) {
        // The shell is looked up like any command, so a catalog without one gives the error below,
        // even at a terminal.
        const auto shell = topNamed(SHELL_COMMAND);
        if (!context.inScript && InteractiveTerminal() && shell != catalog.top.end()) {
            return Run(context, *shell, {});
        }
        return GeneralError(context, "no command given");
    }
    const std::vector<std::string> rest(tokens.begin() + 1, tokens.end());
    if (IsHelp(tokens[0]) || tokens[0] == "help") {
        return Help(context, rest);
    }
    // Only words before the end of the options ask for help; a --help after it is an operand.
    const bool wantsHelp = std::any_of(
        rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(OptionsEnd(rest)), IsHelp);
    if (const auto top = topNamed(tokens[0]); top != catalog.top.end()) {
        if (wantsHelp) {
            PrintCommandHelp(*context.out, *top);
            return EXIT_OK;
        }
        if (!context.inScript) {
            if (const int refused = RefusePendingConfig(context); refused != EXIT_OK) {
                return refused;
            }
        }
        return Run(context, *top, rest);
    }
    const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                    [&](const Group &g) { return g.name == tokens[0]; });
    if (group == catalog.groups.end()) {
        return UnknownGroup(context, tokens[0]);
    }
    // watch help enc becomes the words watch enc, the same as those of help watch enc.
    if (!rest.empty() && rest[0] == "help") {
        std::vector<std::string> words{tokens[0]};
        words.insert(words.end(), rest.begin() + 1, rest.end());
        return Help(context, words);
    }
    if (rest.empty() || IsHelp(rest[0])) {
        PrintGroupHelp(rest.empty() ? *context.err : *context.out, *group);
        return rest.empty() ? EXIT_USAGE : EXIT_OK;
    }
    const std::span<const Command> commands = group->commands;
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command &c) { return c.name == rest[0]; });
    // An unknown command is reported even when --help follows it, since there is no row to
    // describe.
    if (command == commands.end()) {
        return UnknownCommand(context, *group, rest[0]);
    }
    // Answered before the simulator check, so the sim commands can be read about on a platform
    // without one.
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
    if (command->kind != Kind::LOCAL && !context.inScript) {
        // The row's kind decides, not its group, so a new command that touches the backplane must
        // not be marked Kind::LOCAL, or it would skip this test.
        if (const int refused = RefusePendingConfig(context); refused != EXIT_OK) {
            return refused;
        }
    }
    return Run(context, *command, std::vector<std::string>(rest.begin() + 1, rest.end()));
}

} // namespace kovctl
