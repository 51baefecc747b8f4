#include "table/reference.h"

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

void ManCommand(std::ostream &out, const Command &command) {
    out << ".TP\n.B " << Roff(Usage(command)) << "\n" << Roff(command.summary) << ".\n";
    if (!command.calls.empty()) {
        out << (command.group == "sim" ? "Simulator: " : "Calls: ") << Roff(command.calls) << ".\n";
    }
    if (!command.details.empty()) {
        out << ".br\n" << Roff(command.details) << "\n";
    }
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
           "        case $word in --session|--new-session|--owner|--owner-idle) skip=1; continue ;; "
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
           ".SH SYNOPSIS\n"
           ".B kovctl\n"
           "[\\fB\\-\\-json\\fR] [\\fB\\-\\-session\\fR \\fIFILE\\fR] \\fIGROUP COMMAND\\fR "
           "[\\fIOPERAND\\fR...]\n"
           ".br\n"
           ".B kovctl\n"
           "[\\fBshell\\fR | \\fBscript\\fR \\fIFILE\\fR|\\- | \\fBscan\\fR | "
           "\\fB\\-\\-version\\fR]\n"
           ".SH DESCRIPTION\n"
           "kovctl calls the exports of the PWM driver (kov_Varnel) and the encoder driver\n"
           "(kov_Ostrin), one command an export, and drives the simulated backplane on a PC.\n"
           "Alone at a terminal it starts the shell. Every level answers \\fB\\-\\-help\\fR.\n"
           ".SH OPTIONS\n"
           "Options stand anywhere on the line.\n"
           ".TP\n.B \\-\\-json\nOne JSON object a command (a watch: one a sample), with a\n"
           "\\fBwarnings\\fR field where there are warnings.\n"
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
           ".TP\n.B \\-\\-version\nkovctl's and the drivers' versions.\n";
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
    out << ".SH EXIT STATUS\n"
           "0 done; 1 an export answered a failing status; 2 bad arguments or a faulty\n"
           "ULVEX_SIM_CONFIG (nothing was called); 3 no simulated backplane, or the simulator\n"
           "lacks the function, or the owner cannot be reached or ended before it answered; 4 a\n"
           "write failed (the session's save too); 78 the simulator cannot use the session.\n"
           ".SH ENVIRONMENT\n"
           ".TP\n.B ULVEX_SIM_CONFIG\nThe simulated backplane's settings, or the path of a "
           "file of them.\n"
           ".SH FILES\n"
           ".TP\n.I ~/.kovctl_history\nThe shell's history.\n"
           ".TP\n.IR FILE .lock\nBeside a session file: who holds it.\n"
           ".TP\n.I $XDG_RUNTIME_DIR/kovctl/\nThe owners' sockets and logs (else "
           "/tmp/kovctl-UID/).\n";
}

} // namespace kovctl
