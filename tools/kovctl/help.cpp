/*
 * Writes the help text at three depths: the whole tool, one group, one command. The lists are
 * built from the Group and Command rows, so a changed row shows here by itself, while the usage
 * forms and exit codes are fixed text.
 */
#include <ostream>

#include "dispatch.h"

namespace kovctl {

void PrintOverview(std::ostream &out) {
    out << "usage: kovctl [--json] GROUP COMMAND [OPERAND...]\n"
           "       kovctl [--json] script FILE|-\n"
           "       kovctl [--json] scan\n"
           "       kovctl serve [OPTION...]\n"
           "       kovctl GROUP [COMMAND] --help\n"
           "\n"
           "Commissioning and diagnosis of the kov modules through the driver libraries.\n"
           "\n"
           "groups:\n";
    for (const Group &group : Groups()) {
        // Pads the name to eight columns: sim gets five spaces. A name may have at most eight
        // characters, since the unsigned subtraction would otherwise wrap to a huge count.
        out << "  " << group.name << std::string(8 - group.name.size(), ' ') << group.summary
            << "\n";
    }
    for (const Command &command : TopCommands()) {
        // Top commands are listed by their group word, under the same width limit.
        out << "  " << command.group << std::string(8 - command.group.size(), ' ')
            << command.summary << "\n";
    }
    out << "\n"
           "SLOT is 0 to 7; numbers are decimal or 0x hexadecimal. A setting is\n"
           "written with its name and read back with get-<name>. --json prints one\n"
           "JSON object per command.\n"
           "Exit codes: 0 done, 1 an export answered a failing status, 2 bad\n"
           "arguments (nothing was called), 3 no simulated backplane, or the\n"
           "simulator lacks the function.\n";
}

void PrintGroupHelp(std::ostream &out, const Group &group) {
    out << "usage: kovctl " << group.name << " COMMAND [OPERAND...]\n"
        << group.summary << "\n\ncommands:\n";
    for (const Command &command : group.commands()) {
        out << "  " << command.name << (command.operands.empty() ? "" : " ") << command.operands
            << "\n      " << command.summary << "\n";
    }
}

void PrintCommandHelp(std::ostream &out, const Command &command) {
    // An empty name or operand list drops its separating space too, so no stray blanks appear.
    out << "usage: kovctl " << command.group << (command.name.empty() ? "" : " ") << command.name
        << (command.operands.empty() ? "" : " ") << command.operands << "\n"
        << command.summary << "\n";
    if (!command.exportName.empty()) {
        // In the sim group the export belongs to the simulator, hence the other label.
        out << (command.group == "sim" ? "simulator: " : "calls: ") << command.exportName << "\n";
    }
    if (!command.details.empty()) {
        out << command.details << "\n";
    }
}

} // namespace kovctl
