/*
 * Writes kovctl's bash completion script and its roff manual page, both from the command catalogue
 * and the same option and exit status tables. For the script, the candidates are worked out while
 * it is being written and set in it as literal words, so pressing Tab runs bash code alone and
 * never kovctl. For the page, each command's details are read line by line and turned into roff
 * paragraphs. Both walks take the stand-alone commands first and then the groups, and hand each
 * command to a helper that appends to the caller's stream. The order of the writes is the order of
 * the finished text, so a piece moved in the code moves in the script or page too.
 */
#include "table/reference.h"

#include <algorithm>
#include <cctype>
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
            // The space depends on the text so far, not on the word's index, so a skipped first
            // word leaves no leading space.
            text += (text.empty() ? "" : " ") + word;
        }
    }
    return text;
}

// roff: a backslash doubled, a minus made a real hyphen-minus, and a line
// that starts with a dot or a quote kept as text.
std::string Roff(std::string_view text) {
    std::string out;
    // True at the start because callers may put the result at the beginning of an output line,
    // where roff would read a dot as a request. After a macro such as .B the extra mark is
    // harmless, as it has no width.
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        // Each character is looked at once, so the backslashes added here are not escaped again.
        // Text that already holds roff escapes must not pass through, or they would be printed as
        // they stand.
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

// Plain text, not yet escaped: ManCommand passes it through Roff. The space is left out when there
// are no operands, so the line has no trailing blank.
std::string Usage(const Command &command) {
    const std::string operands = OperandsUsage(command);
    return "kovctl " + FullName(command) + (operands.empty() ? "" : " ") + operands;
}

// A command's details as the manual page sets them: prose filled, and an
// option list ("  --port N  what it does", continued on indented lines)
// as tagged paragraphs, so that no column is reflowed.
void ManDetails(std::ostream &out, std::string_view details) {
    // inList means an .RS is open and still owes its .RE. prose means a paragraph is already
    // running, so the next line joins it; while it is false a .br comes first, which keeps the
    // details off the end of the summary or calls line.
    bool inList = false;
    bool prose = false;
    while (!details.empty()) {
        const std::size_t end = details.find('\n');
        const std::string_view line = details.substr(0, end);
        // A newline at the very end leaves an empty view and ends the loop, so it adds no blank
        // line to the page. A blank line in the middle is kept and goes to the prose branch.
        details = end == std::string_view::npos ? std::string_view{} : details.substr(end + 1);
        const bool entry = line.starts_with("  -");
        // An indented line counts as a continuation just while a list is open. Before any entry it
        // is treated as prose and keeps its indent.
        const bool continued = !entry && line.starts_with(" ");
        if (entry) {
            // The list is indented once, at its first entry, but .TP is needed for each, since it
            // makes the next line the tag and what follows its body.
            out << (inList ? "" : ".RS\n") << ".TP\n";
            const std::string_view text = line.substr(2);
            // Two spaces end the tag, so a single one may stand inside it. In "--port N  what it
            // does" the gap is at 8, the tag is "--port N" and the text starts at 10. With no gap
            // the whole line is the tag, and the lines after it give the body.
            const std::size_t gap = text.find("  ");
            out << ".B " << Roff(text.substr(0, gap)) << "\n";
            if (gap != std::string_view::npos) {
                out << Roff(text.substr(text.find_first_not_of(' ', gap))) << "\n";
            }
            inList = true;
            prose = false;
        } else if (continued && inList) {
            // The indent is dropped because roff breaks the line at leading spaces, which would
            // stop the text from being filled.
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
    // Details may end inside a list. Without this .RE the next command's heading would be set at
    // the list's indent.
    if (inList) {
        out << ".RE\n";
    }
}

// Every piece written here ends with a newline, since roff takes a request just at the start of a
// line and ManDetails may begin with one. The full stops are added here, so the summary and calls
// are expected without their own.
void ManCommand(std::ostream &out, const Command &command) {
    out << ".TP\n.B " << Roff(Usage(command)) << "\n" << Roff(command.summary) << ".\n";
    if (!command.calls.empty()) {
        out << (command.group == "sim" ? "Simulator: " : "Calls: ") << Roff(command.calls) << ".\n";
    }
    ManDetails(out, command.details);
}

} // namespace

namespace {

// "--session|--new-session|-s": the options whose value is a file (or not),
// for a case pattern.
std::string ValuedPattern(const Catalog &catalog, bool files) {
    std::vector<std::string> names;
    const auto add = [&](std::span<const Option> options) {
        for (const Option &option : options) {
            // An option with no placeholder is a flag and takes no value, so it belongs to neither
            // pattern. Of the others, files picks those whose argument is a file, or all the rest.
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
    // Commands may share an option, and unique drops equal neighbours only, so the sort has to
    // come first. A name that takes a file in one command and another value elsewhere lands in
    // both patterns; the script tests the file pattern first, so files are offered.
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
    // Long names alone are offered. The script understands short letters when they are typed but
    // does not list them.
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
    // This name is the key the script looks up, so it has to equal what the script builds from the
    // typed words: the first word for a stand-alone command, the first two for a command of a
    // group.
    const std::string name = FullName(command);
    if (!command.options.empty()) {
        // Kept in a stream of its own because these arms belong to a second case statement,
        // written after the first is closed. One walk over the commands thus fills both.
        options << "    \"" << name << "\") options='" << OptionNames(command.options) << "' ;;\n";
    }
    std::size_t position = 0;
    for (const Operand &operand : command.operands) {
        // Written before the choices below: bash takes the first arm that matches, so a position
        // that has both completes file names.
        if (operand.file) {
            out << "    \"" << name << " " << position << "\") files=1 ;;\n";
        }
        ++position;
    }
    for (position = 0; position < MAX_OPERANDS; ++position) {
        // Asks for the candidates at this position with an empty prefix, as compgen filters by the
        // typed prefix later. The words go between single quotes, so none may contain one.
        const std::vector<std::string> names = Completions(catalog, before, "");
        if (!names.empty()) {
            out << "    \"" << name << " " << position << "\") choices='" << Joined(names)
                << "' ;;\n";
        }
        // A 0 stands for the operand just passed and moves the next question one position on. The
        // choices are therefore those that follow zeros, whatever the user really typed there. The
        // vector is a copy, so the caller's is not changed.
        before.emplace_back("0");
    }
}

} // namespace

// The output is a single bash function put together from fixed text and generated case arms. Its
// variables tie the parts together: the fixed text computes command and position, the arms turn
// them into choices, files or options, and the last part hands these to compgen.
void PrintBashCompletion(std::ostream &out, const Catalog &catalog) {
    // An alternation for the arm that treats the first word as the whole command. Any other first
    // word is taken as a group, with the command's name as the second.
    std::string tops;
    for (const Command &command : catalog.top) {
        tops += (tops.empty() ? "" : "|") + std::string{command.group};
    }
    // Bash usually splits words at =, so --session=be arrives as three words: prev is = and the
    // option stands two back. The loop then keeps the operands: a valued option skips its value,
    // and the = if split off; -5 stays an operand; other options are dropped. For "pwm duty 2 0 "
    // four words remain, so command is "pwm duty", position is 4 - 2 = 2 and the key is "pwm duty
    // 2". After help, command and position are cleared once a group's commands are no longer what
    // is asked for, so no operands are offered.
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
           "    # help GROUP COMMAND: a group, then one of its commands, and no more.\n"
           "    local help=\n"
           "    if [[ ${words[0]-} == help ]]; then\n"
           "        ((${#words[@]} > 2)) && return\n"
           "        help=1 words=(\"${words[@]:1}\")\n"
           "    fi\n"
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
           "    [[ -n $help && $position != group ]] && command= position=\n"
           "    if [[ $position == group ]]; then\n"
           "        case ${words[0]} in\n";
    // Arms for the second word, when a group alone has been typed. The case was opened by the text
    // above and is closed after this loop.
    for (const Group &group : catalog.groups) {
        const std::vector<std::string> before{std::string{group.name}};
        out << "        " << group.name << ") choices='" << Joined(Completions(catalog, before, ""))
            << "' ;;\n";
    }
    out << "        esac\n"
           "    fi\n"
           "    case \"$command $position\" in\n";
    // Collects the option arms while the position arms go straight to out. It can be written once
    // the first case has its esac.
    std::ostringstream options;
    for (const Command &command : catalog.top) {
        BashCommand(out, catalog, command, {std::string{command.group}}, options);
    }
    for (const Group &group : catalog.groups) {
        for (const Command &command : group.commands) {
            // The words given as already typed must be the ones that name the command, two here
            // and one for a stand-alone command, or Completions would answer for the wrong
            // position.
            BashCommand(out, catalog, command, {std::string{group.name}, std::string{command.name}},
                        options);
        }
    }
    // Options are offered when the word starts with - and no -- came before, and this is tested
    // ahead of files, so a dash at a file operand lists options. They are added to the choices,
    // which keeps candidates that start with a dash themselves.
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

// Literal text here is already roff, with \- and \fB written out, while what comes from the tables
// goes through Roff. Mixing the two up prints stray backslashes or loses characters.
// KOVCTL_VERSION is joined to its neighbours by the compiler, so it must be a string literal.
void PrintManPage(std::ostream &out, const Catalog &catalog) {
    out << ".TH KOVCTL 1 \"\" \"kovctl " KOVCTL_VERSION "\" \"kov drivers\"\n"
           ".SH NAME\n"
           "kovctl \\- commission and diagnose the kov modules through their drivers\n"
           ".SH SYNOPSIS\n";
    // The .br keeps each usage on a line of its own; without it roff would fill them into one
    // paragraph.
    for (const std::string_view line : Synopsis()) {
        out << ".B kovctl\n" << Roff(line) << "\n.br\n";
    }
    // Written by hand, the options included. A new entry in GlobalOptions reaches the completion
    // script by itself but not this section, so the wording, ranges and defaults have to be
    // changed here as well.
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
           ".TP\n.BR \\-h \", \" \\-\\-help \", \" help\n"
           "The use of kovctl, of a group or of a command, on standard output.\n"
           ".TP\n.B \\-j, \\-\\-json\nOne JSON object a command (a watch: one a sample), "
           "with a\n"
           "\\fBwarnings\\fR field where there are warnings, and in a script \\fBline\\fR;\n"
           "the fields are those of kovctl\\-results.md.\n"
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
           ".TP\n.B \\-V, \\-\\-version\nkovctl's and the drivers' versions (with "
           "\\fB\\-\\-json\\fR,\n"
           "also the results' schema version).\n"
           ".PP\n"
           "A command's own options (\\fBscript \\-\\-keep\\-going\\fR, \\fBwatch "
           "\\-i\\fR/\\fB\\-\\-interval\\fR, the\n"
           "\\fBserve\\fR options) are given with it under COMMANDS.\n";
    out << ".SH COMMANDS\n";
    for (const Command &command : catalog.top) {
        ManCommand(out, command);
    }
    for (const Group &group : catalog.groups) {
        // Groups become subsections, so the stand-alone commands must come first: placed after a
        // group they would read as part of it.
        out << ".SS " << Roff(group.name) << ": " << Roff(group.summary) << "\n";
        for (const Command &command : group.commands) {
            ManCommand(out, command);
        }
    }
    out << ".SH EXIT STATUS\n";
    for (const ExitStatus &status : ExitStatuses()) {
        // Copied because the table holds a view that cannot be written to, and the first letter is
        // raised to make a sentence. The cast to unsigned char is needed as toupper is undefined
        // for negative values other than EOF, which a plain char may hold.
        std::string meaning{status.meaning};
        meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
        out << ".TP\n.B " << status.code << "\n" << Roff(meaning) << ".\n";
    }
    // Also fixed text. The example commands stand between .nf and .fi, which turn filling off;
    // otherwise they would run together on one line. They are not checked against the catalogue,
    // so a renamed command or option must be followed up here.
    out << ".PP\n"
           "A script exits with the code of the line that stopped it, or with "
           "\\fB\\-\\-keep\\-going\\fR\n"
           "that of its first failing line; the shell with that of its last command. In\n"
           "either, a line \\fBexit\\fR \\fIN\\fR ends it with status \\fIN\\fR.\n"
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
