/*
 * Prints the help texts at three levels: the whole program, one group and one command. The group
 * and command texts are built from the rows of the catalog, so a changed row shows up in them by
 * itself, while the overview joins the catalog's names to paragraphs written out here. The exit
 * statuses and the synopsis are kept as tables, which PrintOverview prints and ExitStatuses and
 * Synopsis hand to other callers. Everything is written to the stream the caller passes.
 */
#include <ostream>
#include <string>
#include <string_view>

#include "table/reference.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

// Printed in this order. EXIT_OK has to stay first, because PrintOverview puts a comma before each
// status except that one.
constexpr ExitStatus EXIT_STATUSES[] = {
    {EXIT_OK, "done"},
    {EXIT_FAILED_STATUS, "an export answered a failing status"},
    {EXIT_USAGE, "bad arguments, a script file that cannot be read or a faulty "
                 "ULVEX_SIM_CONFIG (nothing was called)"},
    {EXIT_UNAVAILABLE, "no simulated backplane, or the simulator lacks the function, or the "
                       "owner cannot be reached or ended before it answered"},
    {EXIT_OUTPUT_FAILED, "a write failed: standard output, the simulator's VCD or trace file, "
                         "or the session's save"},
    {ULVEX_SIM_CONFIG_EXIT_STATUS, "the simulator cannot use the session"},
    {EXIT_INTERRUPTED, "Ctrl-C ended a long sim advance or a script"},
};

// The lines leave out the program's name, which PrintOverview puts before each of them; the last
// one names it only inside its remark.
constexpr std::string_view SYNOPSIS[] = {
    "[OPTION...] GROUP COMMAND [COMMAND OPTION...] [--] [OPERAND...]",
    "--session FILE|--owner NAME owner [end]",
    "[--json|--quiet] script [--keep-going] FILE|-",
    "[--json] scan",
    "serve [OPTION...]",
    "[--session FILE] shell",
    "[--json] --version",
    "help [GROUP [COMMAND]]   (also kovctl GROUP [COMMAND] --help)",
};

constexpr std::size_t HELP_WIDTH = 72;

// text in lines of at most HELP_WIDTH characters, broken at blanks.
void PrintWrapped(std::ostream &out, std::string_view text) {
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        // Without a further blank, the word was the rest of the text, and emptying the text ends
        // the loop.
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        // The 1 counts the blank that would join the word to the line. A line of 68 characters
        // still takes a word of 3 (72), but a word of 4 would make 73 and starts a new line. A
        // word longer than the width is not split: it gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > HELP_WIDTH) {
            out << line << "\n";
            line.clear();
        }
        line.append(line.empty() ? "" : " ").append(word);
    }
    // The loop prints a line only when the next word does not fit, so the last one is still
    // waiting here.
    out << line << "\n";
}

} // namespace

// The span views a static table, so callers may keep it for the whole run.
std::span<const ExitStatus> ExitStatuses() {
    return EXIT_STATUSES;
}

std::span<const std::string_view> Synopsis() {
    return SYNOPSIS;
}

// Writes the synopsis, the groups, the top commands, the general rules and the exit codes, in that
// order.
void PrintOverview(std::ostream &out, const Catalog &catalog) {
    bool first = true;
    for (const std::string_view line : SYNOPSIS) {
        // Both strings have the same width, so the later lines stand under the first.
        out << (first ? "usage: kovctl " : "       kovctl ") << line << "\n";
        first = false;
    }
    out << "\n"
           "Commissioning and diagnosis of the kov modules through the driver libraries.\n"
           "\n"
           "groups:\n";
    for (const Group &group : catalog.groups) {
        // Pads the name to 8 columns: "pwm" gets 5 blanks. A name must not be longer than 8
        // characters, since the subtraction is unsigned and would wrap round to a huge count; one
        // of exactly 8 would touch its summary.
        out << "  " << group.name << std::string(8 - group.name.size(), ' ') << group.summary
            << "\n";
    }
    // A command without a group carries its own name in the group field, so that field is printed
    // and measured here.
    for (const Command &command : catalog.top) {
        out << "  " << command.group << std::string(8 - command.group.size(), ' ')
            << command.summary << "\n";
    }
    // This text is fixed, with its line breaks set by hand. It repeats rules that are kept in code
    // elsewhere, such as the number forms, the float limits and the length of a quoted operand, so
    // a change to one of those has to be made here too.
    out << "\n"
           "SLOT is 0 to 7. Numbers: a whole number is an optional -, then decimal\n"
           "digits or 0x and hex digits (25, -3, 0x1F), or a decimal that is exactly\n"
           "whole (1e3, 1000.0); where a fraction is taken, also digits with a point\n"
           "and an exponent (0.5, .5, 2.5e3, 1e-3). No +, spaces, separators, nan or\n"
           "inf. Each operand has its range, said when refused; a float operand is 0\n"
           "or 1.2e-38 to 3.4e38 in size. A frequency, duty or time may carry a unit\n"
           "(1kHz, 2.5MHz, 25%, 250us, 1.5ms, 1s; Hz in any case, k or K, u or the\n"
           "micro sign in us): it is converted exactly into the command's own unit,\n"
           "or refused. A setting is written with its name and read back with\n"
           "get-<name>. --json prints one JSON object per command (always valid\n"
           "JSON: bytes that are no UTF-8 show as U+FFFD). Messages quote at most 40\n"
           "characters of an operand.\n"
           "Options: -j/--json, -q/--quiet (nothing on standard output when the\n"
           "command succeeds; warnings and failures still on standard error),\n"
           "-s/--session FILE, --new-session FILE, --owner NAME, --owner-idle\n"
           "SECONDS, -V/--version, -h/--help; a command's own (watch's -i/--interval,\n"
           "-n/--count, --csv) after its name. --name=VALUE is --name VALUE; short\n"
           "options combine (-js FILE) and take a value joined too (-i250ms); --\n"
           "ends the options. A time or frequency option takes a unit (-i 1s). A flag\n"
           "given twice counts once; an option with a value given twice, an unknown\n"
           "one and options that conflict (--json with --quiet or --csv) are refused.\n"
           "--session FILE runs the command in FILE's owner: one kovctl process,\n"
           "started detached at the first use, that holds the simulated backplane\n"
           "(kept in FILE, saved after every change) and the drivers' tables for its\n"
           "life, so a timing set in one run and a start in the next act as in one\n"
           "run, and a watch in one terminal sees what another sets. --new-session\n"
           "FILE starts it afresh. kovctl --session FILE owner tells whether it\n"
           "runs, owner end ends it; it also ends after an hour without a client\n"
           "(--owner-idle SECONDS, 0 never). --owner NAME: an owner without a\n"
           "session file (on the controller, the one kovctl holding its modules).\n"
           "--version prints kovctl's and the drivers' versions.\n";
    // Gathered into one string before printing, so that PrintWrapped can break it as a single
    // paragraph. It begins "Exit codes: 0 done, 1 an export answered a failing status".
    std::string codes = "Exit codes:";
    for (const ExitStatus &status : EXIT_STATUSES) {
        codes.append(status.code == EXIT_OK ? " " : ", ")
            .append(std::to_string(status.code))
            .append(" ")
            .append(status.meaning);
    }
    PrintWrapped(out, codes + ". A script stops at its first failing line and exits with its "
                              "code (kovctl help script).");
}

// Each command takes two lines, its usage and then its indented summary. The blank after the name
// is left out when there are no operands, so no line ends in one.
void PrintGroupHelp(std::ostream &out, const Group &group) {
    out << "usage: kovctl " << group.name << " COMMAND [OPERAND...]\n"
        << group.summary << "\n\ncommands:\n";
    for (const Command &command : group.commands) {
        const std::string operands = OperandsUsage(command);
        out << "  " << command.name << (operands.empty() ? "" : " ") << operands << "\n      "
            << command.summary << "\n";
    }
}

void PrintCommandHelp(std::ostream &out, const Command &command) {
    const std::string operands = OperandsUsage(command);
    out << "usage: kovctl " << FullName(command) << (operands.empty() ? "" : " ") << operands
        << "\n"
        << command.summary << "\n";
    if (!command.calls.empty()) {
        // The same field is labelled by group: commands of "sim" call the simulator's control
        // functions, the others driver exports.
        out << (command.group == "sim" ? "simulator: " : "calls: ") << command.calls << "\n";
    }
    if (!command.details.empty()) {
        out << command.details << "\n";
    }
    // Set by the first option actually printed, so the heading appears once, and not at all when
    // every option is left to the details.
    bool listed = false;
    for (const Option &option : command.options) {
        if (option.summary.empty()) {
            continue; // said by the details
        }
        // The short form comes first where there is one, as in "-i, --interval", and a flag has no
        // placeholder after its name.
        out << (listed ? "" : "options:\n") << "  "
            << (option.shortName != 0 ? "-" + std::string(1, option.shortName) + ", " : "")
            << option.name << (option.placeholder.empty() ? "" : " ") << option.placeholder
            << "\n      " << option.summary << "\n";
        listed = true;
    }
}

} // namespace kovctl
