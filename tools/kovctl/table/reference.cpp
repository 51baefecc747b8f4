#include "table/reference.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "table/options.h"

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

namespace {

// "--session|--new-session|-s": the options whose value is a file (or not),
// for a case pattern.
std::string ValuedPattern(const Catalog &catalog, bool files) {
    std::vector<std::string> names;
    const auto add = [&](std::span<const Option> options) {
        for (const Option &option : options) {
            if (option.placeholder.empty() || (option.arg == OptionArg::FILE) != files) {
                continue;
            }
            names.emplace_back(option.name);
            if (option.shortName != 0) {
                names.push_back("-" + std::string(1, option.shortName));
            }
        }
    };
    add(GlobalOptions());
    for (const Group &group : catalog.groups) {
        for (const Command &command : group.commands) {
            add(command.options);
        }
    }
    for (const Command &command : catalog.top) {
        add(command.options);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string pattern;
    for (const std::string &name : names) {
        pattern += (pattern.empty() ? "" : "|") + name;
    }
    return pattern;
}

// Sorted, as compgen offers them in this order.
std::string OptionNames(std::span<const Option> options) {
    std::vector<std::string_view> sorted;
    std::transform(options.begin(), options.end(), std::back_inserter(sorted),
                   [](const Option &option) { return option.name; });
    std::sort(sorted.begin(), sorted.end());
    std::string names;
    for (const std::string_view name : sorted) {
        names += (names.empty() ? "" : " ") + std::string{name};
    }
    return names;
}

// A command's operand completions by position, and its options: the cases
// of the script's "$command $position" and "$command".
void BashCommand(std::ostream &out, const Catalog &catalog, const Command &command,
                 std::vector<std::string> before, std::ostream &options) {
    const std::string name = FullName(command);
    if (!command.options.empty()) {
        options << "    \"" << name << "\") options='" << OptionNames(command.options) << "' ;;\n";
    }
    std::size_t position = 0;
    for (const Operand &operand : command.operands) {
        if (operand.file) {
            out << "    \"" << name << " " << position << "\") files=1 ;;\n";
        }
        ++position;
    }
    for (position = 0; position < MAX_OPERANDS; ++position) {
        const std::vector<std::string> names = Completions(catalog, before, "");
        if (!names.empty()) {
            out << "    \"" << name << " " << position << "\") choices='" << Joined(names)
                << "' ;;\n";
        }
        before.emplace_back("0");
    }
}

} // namespace

void PrintBashCompletion(std::ostream &out, const Catalog &catalog) {
    std::string tops;
    for (const Command &command : catalog.top) {
        tops += (tops.empty() ? "" : "|") + std::string{command.group};
    }
    out << "# bash completion for kovctl, written by kovctl from its command tables.\n"
           "_kovctl() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]-}\n"
           "    local words=() word choices= files= options= option= command= position= i\n"
           "    # --option=VALUE, split at = by bash or given whole.\n"
           "    if [[ $cur == = ]]; then\n"
           "        option=$prev cur=\n"
           "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
           "        option=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    elif [[ $cur == -*=* ]]; then\n"
           "        option=${cur%%=*} cur=${cur#*=}\n"
           "    else\n"
           "        option=$prev\n"
           "    fi\n"
           "    # Short letters together (-js): the last may take a value.\n"
           "    [[ $option =~ ^-[A-Za-z]+$ ]] && option=-${option: -1}\n"
           "    case $option in\n"
           "    "
        << ValuedPattern(catalog, true)
        << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "    "
        << ValuedPattern(catalog, false)
        << ") COMPREPLY=(); return ;;\n"
           "    esac\n"
           "    # The words that name the command and its operands: options and\n"
           "    # their values left out, every word after -- an operand.\n"
           "    local ended=\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${COMP_WORDS[i]}\n"
           "        if [[ -z $ended ]]; then\n"
           "            [[ $word =~ ^-[A-Za-z]+$ ]] && word=-${word: -1}\n"
           "            case $word in\n"
           "            --) ended=1; continue ;;\n"
           "            "
        << ValuedPattern(catalog, true) << "|" << ValuedPattern(catalog, false)
        << ")\n"
           "                [[ ${COMP_WORDS[i+1]-} == = ]] && i=$((i + 1))\n"
           "                i=$((i + 1)); continue ;;\n"
           "            -[0-9.]*) ;;\n"
           "            -?*) continue ;;\n"
           "            esac\n"
           "        fi\n"
           "        words+=(\"$word\")\n"
           "    done\n"
           "    if ((${#words[@]} == 0)); then\n"
           "        choices='"
        << Joined(Completions(catalog, {}, ""))
        << "'\n"
           "    else\n"
           "        case ${words[0]} in\n"
           "        "
        << tops
        << ") command=${words[0]} position=$((${#words[@]} - 1)) ;;\n"
           "        *) if ((${#words[@]} == 1)); then position=group; else\n"
           "               command=\"${words[0]} ${words[1]}\" position=$((${#words[@]} - 2))\n"
           "           fi ;;\n"
           "        esac\n"
           "    fi\n"
           "    if [[ $position == group ]]; then\n"
           "        case ${words[0]} in\n";
    for (const Group &group : catalog.groups) {
        const std::vector<std::string> before{std::string{group.name}};
        out << "        " << group.name << ") choices='" << Joined(Completions(catalog, before, ""))
            << "' ;;\n";
    }
    out << "        esac\n"
           "    fi\n"
           "    case \"$command $position\" in\n";
    std::ostringstream options;
    for (const Command &command : catalog.top) {
        BashCommand(out, catalog, command, {std::string{command.group}}, options);
    }
    for (const Group &group : catalog.groups) {
        for (const Command &command : group.commands) {
            BashCommand(out, catalog, command, {std::string{group.name}, std::string{command.name}},
                        options);
        }
    }
    out << "    esac\n"
           "    case \"$command\" in\n"
        << options.str()
        << "    esac\n"
           "    if [[ -z $ended && $cur == -* ]]; then\n"
           "        choices=\"$choices "
        << OptionNames(GlobalOptions())
        << " $options\"\n"
           "    elif [[ -n $files ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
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
           "kovctl's own options stand anywhere on the line, a command's own after its\n"
           "name. \\fB\\-\\-name=VALUE\\fR is \\fB\\-\\-name VALUE\\fR; short options "
           "combine (\\fB\\-js\\fR \\fIFILE\\fR) and\n"
           "take a value as the next word or joined (\\fB\\-i250ms\\fR); \\fB\\-\\-\\fR "
           "ends the options: every\n"
           "word after it is an operand. A time or frequency option takes a unit (\\fB\\-i "
           "1s\\fR).\n"
           "A flag given twice counts once; an option with a value given twice, an\n"
           "unknown option (the closest name is suggested) and options that conflict\n"
           "(\\fB\\-\\-json\\fR with \\fB\\-\\-quiet\\fR or \\fB\\-\\-csv\\fR) "
           "are refused with exit status 2.\n"
           ".TP\n.B \\-j, \\-\\-json\nOne JSON object a command (a watch: one a sample), "
           "with a\n"
           "\\fBwarnings\\fR field where there are warnings.\n"
           ".TP\n.B \\-q, \\-\\-quiet\nNothing on standard output when the command "
           "succeeds: the exit\n"
           "status says it. Warnings and failures still go to standard error.\n"
           ".TP\n.BI \"\\-s, \\-\\-session\" \" FILE\"\n"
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
           ".TP\n.B \\-V, \\-\\-version\nkovctl's and the drivers' versions.\n"
           ".TP\n.B \\-h, \\-\\-help\nThe help of kovctl, of a group or of a command.\n";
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
