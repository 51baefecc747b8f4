#include "table/reference.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace kovctl {

namespace {

// Enough for the longest usage line: operand positions beyond hold nothing.
constexpr std::size_t MAX_OPERANDS = 10;

// The shell's own words (exit, quit) are no commands of kovctl's line.
std::string Joined(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) {
        if (word != "exit" && word != "quit") {
            text += (text.empty() ? "" : " ") + word;
        }
    }
    return text;
}

// roff: a backslash doubled, a minus made a real hyphen-minus, and a line
// that starts with a dot or a quote kept as text.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

std::string Usage(const Command &command) {
    const std::string operands = OperandsUsage(command);
    return "kovctl " + FullName(command) + (operands.empty() ? "" : " ") + operands;
}

// A command's details as the manual page sets them: prose filled, and an
// option list ("  --port N  what it does", continued on indented lines)
// as tagged paragraphs, so that no column is reflowed.
void ManDetails(std::ostream &out, std::string_view details) {
    bool inList = false;
    bool prose = false;
    while (!details.empty()) {
        const std::size_t end = details.find('\n');
        const std::string_view line = details.substr(0, end);
        details = end == std::string_view::npos ? std::string_view{} : details.substr(end + 1);
        const bool entry = line.starts_with("  -");
        const bool continued = !entry && line.starts_with(" ");
        if (entry) {
            out << (inList ? "" : ".RS\n") << ".TP\n";
            const std::string_view text = line.substr(2);
            const std::size_t gap = text.find("  ");
            out << ".B " << Roff(text.substr(0, gap)) << "\n";
            if (gap != std::string_view::npos) {
                out << Roff(text.substr(text.find_first_not_of(' ', gap))) << "\n";
            }
            inList = true;
            prose = false;
        } else if (continued && inList) {
            out << Roff(line.substr(line.find_first_not_of(' '))) << "\n";
        } else {
            if (inList) {
                // Back to the command's own indent, a paragraph of its own.
                out << ".RE\n.IP\n";
                inList = false;
                prose = true;
            }
            out << (prose ? "" : ".br\n") << Roff(line) << "\n";
            prose = true;
        }
    }
    if (inList) {
        out << ".RE\n";
    }
}

void ManCommand(std::ostream &out, const Command &command) {
    out << ".TP\n.B " << Roff(Usage(command)) << "\n" << Roff(command.summary) << ".\n";
    if (!command.calls.empty()) {
        out << (command.group == "sim" ? "Simulator: " : "Calls: ") << Roff(command.calls) << ".\n";
    }
    ManDetails(out, command.details);
}

} // namespace

void PrintBashCompletion(std::ostream &out, const Catalog &catalog) {
    out << "# bash completion for kovctl, written by kovctl from its command tables.\n"
           "_kovctl() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local words=() word choices=\n"
           "    case $prev in\n"
           "    --session|--new-session|script) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "    --interval|--count|--owner|--owner-idle) return ;;\n"
           "    esac\n"
           "    local skip=\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        if [[ -n $skip ]]; then skip=; continue; fi\n"
           "        case $word in --session|--new-session|--owner|--owner-idle) skip=1; continue "
           ";; "
           "esac\n"
           "        [[ $word == --* ]] || words+=(\"$word\")\n"
           "    done\n"
           "    case ${#words[@]} in\n"
           "    0) choices='"
        << Joined(Completions(catalog, {}, "")) << "' ;;\n    1) case ${words[0]} in\n";
    for (const Group &group : catalog.groups) {
        const std::vector<std::string> before{std::string{group.name}};
        out << "        " << group.name << ") choices='" << Joined(Completions(catalog, before, ""))
            << "' ;;\n";
    }
    out << "        esac ;;\n"
           "    *) case \"${words[0]} ${words[1]} $((${#words[@]} - 2))\" in\n";
    for (const Group &group : catalog.groups) {
        for (const Command &command : group.commands) {
            std::vector<std::string> before{std::string{group.name}, std::string{command.name}};
            for (std::size_t position = 0; position < MAX_OPERANDS; ++position) {
                const std::vector<std::string> names = Completions(catalog, before, "");
                if (!names.empty()) {
                    out << "        \"" << group.name << " " << command.name << " " << position
                        << "\") choices='" << Joined(names) << "' ;;\n";
                }
                before.emplace_back("0");
            }
        }
    }
    out << "        esac ;;\n"
           "    esac\n"
           "    [[ $cur == -* ]] && choices=\"$choices --help --json --session --new-session "
           "--owner --owner-idle --version\"\n"
           "    COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\"))\n"
           "}\n"
           "complete -F _kovctl kovctl\n";
}

void PrintManPage(std::ostream &out, const Catalog &catalog) {
    out << ".TH KOVCTL 1 \"\" \"kovctl " KOVCTL_VERSION "\" \"kov drivers\"\n"
           ".SH NAME\n"
           "kovctl \\- commission and diagnose the kov modules through their drivers\n"
           ".SH SYNOPSIS\n";
    for (const std::string_view line : Synopsis()) {
        out << ".B kovctl\n" << Roff(line) << "\n.br\n";
    }
    out << ".SH DESCRIPTION\n"
           "kovctl calls the exports of the PWM driver (kov_Varnel) and the encoder driver\n"
           "(kov_Ostrin), one command an export, and drives the simulated backplane on a PC.\n"
           "Alone at a terminal it starts the shell. Every level answers \\fB\\-\\-help\\fR,\n"
           "and \\fBkovctl help\\fR \\fIGROUP\\fR [\\fICOMMAND\\fR] tells the same.\n"
           ".PP\n"
           "SLOT is 0 to 7. A whole number is an optional \\-, then decimal digits or 0x and\n"
           "hex digits (25, \\-3, 0x1F), or a decimal that is exactly whole (1e3, 1000.0);\n"
           "where a fraction is taken, also digits with a point and an exponent (0.5, 2.5e3).\n"
           "A frequency, duty or time may carry a unit (1kHz, 2.5MHz, 25%, 250us, 1.5ms, 1s),\n"
           "converted exactly into the command's own unit, or refused. Each operand has its\n"
           "range, said when refused. A setting is written with its name and read back with\n"
           "get\\-\\fIname\\fR.\n"
           ".PP\n"
           "A failing status, a warning (a request the module carries out other than asked)\n"
           "and a usage error go to standard error, naming the operand, its value and what\n"
           "would be accepted; results go to standard output. A script stops at its first\n"
           "failing line and names it as \\fIFILE\\fR:\\fILINE\\fR.\n"
           ".SH OPTIONS\n"
           "Options stand anywhere on the line.\n"
           ".TP\n.BR \\-\\-help \", \" \\-h \", \" help\n"
           "The use of kovctl, of a group or of a command, on standard output.\n"
           ".TP\n.B \\-\\-json\nOne JSON object a command (a watch: one a sample), with a\n"
           "\\fBwarnings\\fR field where there are warnings, and in a script \\fBline\\fR;\n"
           "the fields are those of kovctl\\-results.md.\n"
           ".TP\n.BI \\-\\-session \" FILE\"\n"
           "Run the command in FILE's owner: one kovctl process, started detached at the\n"
           "first use, that holds the simulated backplane (kept in FILE, saved after every\n"
           "change) and the drivers' tables for its life; it wins over the \\fBsession\\fR\n"
           "setting of ULVEX_SIM_CONFIG. \\fBowner\\fR tells whether it runs, \\fBowner end\\fR\n"
           "ends it.\n"
           ".TP\n.BI \\-\\-new\\-session \" FILE\"\nThe same, starting afresh.\n"
           ".TP\n.BI \\-\\-owner \" NAME\"\nAn owner without a session file; on the "
           "controller, the one\nkovctl that holds its modules.\n"
           ".TP\n.BI \\-\\-owner\\-idle \" SECONDS\"\nThe owner ends after this long "
           "without a client (3600; 0 never).\n"
           ".TP\n.B \\-\\-version\nkovctl's and the drivers' versions (with \\fB\\-\\-json\\fR,\n"
           "also the results' schema version).\n"
           ".PP\n"
           "A command's own options (\\fBscript \\-\\-keep\\-going\\fR, \\fBwatch "
           "\\-\\-interval\\fR, the\n"
           "\\fBserve\\fR options) are given with it under COMMANDS.\n";
    out << ".SH COMMANDS\n";
    for (const Command &command : catalog.top) {
        ManCommand(out, command);
    }
    for (const Group &group : catalog.groups) {
        out << ".SS " << Roff(group.name) << ": " << Roff(group.summary) << "\n";
        for (const Command &command : group.commands) {
            ManCommand(out, command);
        }
    }
    out << ".SH EXIT STATUS\n";
    for (const ExitStatus &status : ExitStatuses()) {
        std::string meaning{status.meaning};
        meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
        out << ".TP\n.B " << status.code << "\n" << Roff(meaning) << ".\n";
    }
    out << ".PP\n"
           "A script exits with the code of the line that stopped it, or with "
           "\\fB\\-\\-keep\\-going\\fR\n"
           "that of its first failing line; the shell with that of its last command, or the\n"
           "status \\fBexit\\fR names.\n"
           ".SH ENVIRONMENT\n"
           ".TP\n.B ULVEX_SIM_CONFIG\nThe simulated backplane's settings, or the path of a "
           "file of them.\n"
           ".TP\n.B HOME\nWhere the shell keeps its history.\n"
           ".TP\n.B XDG_RUNTIME_DIR\nWhere the owners' sockets and logs are made.\n"
           ".SH FILES\n"
           ".TP\n.I ~/.kovctl_history\nThe shell's history.\n"
           ".TP\n.IR FILE .lock\nBeside a session file: who holds it.\n"
           ".TP\n.I $XDG_RUNTIME_DIR/kovctl/\nThe owners' sockets and logs (else "
           "/tmp/kovctl\\-UID/).\n"
           ".SH EXAMPLES\n"
           "What each slot holds, then a channel at 1 kHz and 25 %, started:\n"
           ".PP\n.RS\n.nf\n"
           "kovctl scan\n"
           "kovctl \\-\\-session bench.state pwm duty 2 0 1kHz 25%\n"
           "kovctl \\-\\-session bench.state pwm start 2 0\n"
           ".fi\n.RE\n"
           ".PP\n"
           "A commissioning file, stopped at its first failing line, and its results as JSON:\n"
           ".PP\n.RS\n.nf\n"
           "kovctl script commission.kov\n"
           "kovctl \\-\\-json script \\-\\-keep\\-going commission.kov\n"
           ".fi\n.RE\n"
           ".PP\n"
           "An axis's count ten times a second, and one command's help:\n"
           ".PP\n.RS\n.nf\n"
           "kovctl watch enc 4 0 \\-\\-interval 100\n"
           "kovctl help pwm duty\n"
           ".fi\n.RE\n"
           ".SH SEE ALSO\n"
           "The documentation installed with kovctl (share/doc/kov): README.md;\n"
           "docs/kovctl\\-results.md, the fields of \\fB\\-\\-json\\fR, \\fB\\-\\-csv\\fR and the "
           "panel;\n"
           "docs/owner.md, sessions and their owner; docs/panel.md, \\fBkovctl serve\\fR;\n"
           "docs/simulator.md, the simulated backplane.\n";
}

} // namespace kovctl
