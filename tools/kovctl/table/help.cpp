#include <ostream>

#include "table/reference.h"

namespace kovctl {

void PrintOverview(std::ostream &out, const Catalog &catalog) {
    out << "usage: kovctl [--json] [--session FILE] GROUP COMMAND [OPERAND...]\n"
           "       kovctl --session FILE|--owner NAME owner [end]\n"
           "       kovctl [--json] script [--keep-going] FILE|-\n"
           "       kovctl [--json] scan\n"
           "       kovctl serve [OPTION...]\n"
           "       kovctl [--json] --version\n"
           "       kovctl help [GROUP [COMMAND]]   (also kovctl GROUP [COMMAND] --help)\n"
           "\n"
           "Commissioning and diagnosis of the kov modules through the driver libraries.\n"
           "\n"
           "groups:\n";
    for (const Group &group : catalog.groups) {
        out << "  " << group.name << std::string(8 - group.name.size(), ' ') << group.summary
            << "\n";
    }
    for (const Command &command : catalog.top) {
        out << "  " << command.group << std::string(8 - command.group.size(), ' ')
            << command.summary << "\n";
    }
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
           "--session FILE runs the command in FILE's owner: one kovctl process,\n"
           "started detached at the first use, that holds the simulated backplane\n"
           "(kept in FILE, saved after every change) and the drivers' tables for its\n"
           "life, so a timing set in one run and a start in the next act as in one\n"
           "run, and a watch in one terminal sees what another sets. --new-session\n"
           "FILE starts it afresh. kovctl --session FILE owner tells whether it\n"
           "runs, owner end ends it; it also ends after an hour without a client\n"
           "(--owner-idle SECONDS, 0 never). --owner NAME: an owner without a\n"
           "session file (on the controller, the one kovctl holding its modules).\n"
           "--version prints kovctl's and the drivers' versions.\n"
           "Exit codes: 0 done, 1 an export answered a failing status, 2 bad\n"
           "arguments, a script file that cannot be read or a faulty\n"
           "ULVEX_SIM_CONFIG (nothing was called), 3 no simulated backplane, or the\n"
           "simulator lacks the function, or the owner cannot be reached or ended\n"
           "before it answered, 4 a write failed: standard output, the simulator's\n"
           "VCD or trace file, or the session's save, 78 the simulator cannot use\n"
           "the session, 130 Ctrl-C ended a long sim advance or a script. A script\n"
           "stops at its first failing line and exits with its code (kovctl help\n"
           "script).\n";
}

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
        out << (command.group == "sim" ? "simulator: " : "calls: ") << command.calls << "\n";
    }
    if (!command.details.empty()) {
        out << command.details << "\n";
    }
}

} // namespace kovctl
