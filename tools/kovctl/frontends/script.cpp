// kovctl script: command lines from a file or standard input, run in this
// one process so that the drivers' tables carry from line to line, as they
// do in an application.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#endif

#include "commands/interrupt.h"
#include "frontends/dispatch.h"
#include "results/output.h"
#include "table/numbers.h"

namespace kovctl {

// Words split at blanks; "double quotes" keep blanks in one word; a word
// that starts with # ends the line.
std::vector<std::string> SplitLine(const std::string &line) {
    // Only spaces and tabs divide words; any other character, a carriage return included, becomes
    // part of one.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        // The # counts only where a word starts: a#b keeps it, and so does "#b" in quotes, because
        // its first character is the quote.
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::string word;
        bool quoted = false;
        // A quote switches quoting on or off anywhere in a word and is itself dropped: a"b c"d
        // gives ab cd, and "" gives an empty word. Without a closing quote the word runs to the
        // end of the line.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else {
                word += line[i];
            }
            ++i;
        }
        words.push_back(word);
    }
    return words;
}

// A last line without a newline still comes back as Line, and the next call answers End; an empty
// line is Line too. After TooLong the rest of the line is still unread, so a caller that read on
// would take it for a new line.
LineRead ReadScriptLine(std::streambuf &in, std::string &line) {
    line.clear();
    for (;;) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        if (c == '\n') {
            return LineRead::Line;
        }
        // Tested after the newline and before the character is stored: 4096 characters and a
        // newline pass, a 4097th character does not.
        if (line.size() == SCRIPT_LINE_LIMIT) {
            return LineRead::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
}

bool ReadExitLine(const std::vector<std::string> &words, int last, ExitLine &exit) {
    // The exit status sh allows.
    constexpr int64_t EXIT_STATUS_MAX = 255;
    if (words.empty() || (words[0] != "exit" && words[0] != "quit")) {
        return false;
    }
    // Starts from last, which a plain exit keeps. A bad status or a surplus word still makes this
    // an exit line, so callers must look at error before they end anything.
    exit = ExitLine{.status = last, .error = {}};
    if (words.size() == 2) {
        if (const std::optional<int64_t> status =
                ParseWhole(words[1], 0, EXIT_STATUS_MAX, "exit status", exit.error)) {
            exit.status = static_cast<int>(*status);
        }
    } else if (words.size() > 2) {
        exit.error = words[0] + " takes at most one exit status";
    }
    if (!exit.error.empty()) {
        exit.status = EXIT_USAGE;
    }
    return true;
}

namespace {

// Flushes the output first, so that the message follows the results already written, and answers
// EXIT_USAGE for callers to return directly.
int ScriptFault(Context &context, const std::string &message) {
    context.out->flush();
    if (context.json) {
        WriteJson(
            *context.out,
            Located(context, {{"command", "script"}, {"error", "usage"}, {"message", message}}));
        *context.out << "\n";
    } else {
        *context.err << context.where << "kovctl script: " << message << "\n";
    }
    return EXIT_USAGE;
}

// How a script's lines are named in messages: "setup.kov:3", "<stdin>:3".
std::string LineName(const std::string &file, int number) {
    return (file == "-" ? std::string{"<stdin>"} : file) + ":" + std::to_string(number);
}

// Runs the lines of file (read from in) in order. Without keepGoing the
// first line that fails ends the script with its exit code; with it, every
// line runs and the first failure's code is the script's. Ctrl-C ends it
// after the line it came in, either way.
int RunLines(Context &context, std::istream &in, const std::string &file, bool keepGoing) {
    int firstFailure = EXIT_OK;
    std::string line;
    std::streambuf &source = *in.rdbuf();
    for (int number = 1; !Interrupted(); ++number) {
        // A fresh copy for each line keeps its name and number out of the caller's context. It is
        // filled in before the read because the fault for an overlong line uses it.
        Context lineContext = context;
        lineContext.where = LineName(file, number) + ": ";
        lineContext.line = number;
        lineContext.file = context.scriptDepth > 0 && context.line > 0 ? file : std::string{};
        lineContext.inScript = true;
        lineContext.scriptDepth = context.scriptDepth + 1;
        const LineRead read = ReadScriptLine(source, line);
        if (read == LineRead::End) {
            break;
        }
        if (read == LineRead::TooLong) {
            return ScriptFault(lineContext, "longer than " + std::to_string(SCRIPT_LINE_LIMIT) +
                                                " characters; the script stops here");
        }
        // For lines that end in CR LF: SplitLine would otherwise leave the carriage return on the
        // last word.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> words = SplitLine(line);
        if (words.empty()) {
            continue;
        }
        if (!context.json && !context.quiet) {
            std::string echo;
            for (const std::string &word : words) {
                echo += (echo.empty() ? "" : " ") + word;
            }
            *context.out << "> " << echo << "\n";
        }
        int result = EXIT_OK;
        // A plain exit takes firstFailure as its status: with keepGoing, after a first failure of
        // 2, it ends the script with 2.
        if (ExitLine exit; ReadExitLine(words, firstFailure, exit)) {
            if (exit.error.empty()) {
                // The script ends here, as at the end of its input but with
                // the status the line gives, whatever --keep-going says.
                return exit.status;
            }
            result = ScriptFault(lineContext, exit.error + " (" + words[0] + " [0-255])");
        } else {
            result = RunCommandLine(lineContext, std::move(words));
        }
        if (result == EXIT_OK) {
            continue;
        }
        // An interrupt replaces an earlier failure: with keepGoing, 2 from one line and
        // EXIT_INTERRUPTED from a later one leave EXIT_INTERRUPTED.
        if (firstFailure == EXIT_OK || result == EXIT_INTERRUPTED) {
            firstFailure = result;
        }
        if (!keepGoing && result != EXIT_INTERRUPTED) {
            context.out->flush();
            *context.err << "kovctl script: stopped at " << LineName(file, number) << " (exit "
                         << result
                         << "); the lines after it did not run (--keep-going runs them)\n";
            context.err->flush();
            return result;
        }
    }
    // Ctrl-C may come in a line that still succeeds, so the flag is asked again here; a failure
    // already recorded keeps its own code.
    return Interrupted() && firstFailure == EXIT_OK ? EXIT_INTERRUPTED : firstFailure;
}

// Asks whether descriptor 0 is open at all. Reading a closed one would look like the end of input,
// and the script would pass as an empty one with EXIT_OK.
bool StandardInputOpen() {
#if defined(_WIN32)
    return _get_osfhandle(0) != -1;
#else
    return fcntl(0, F_GETFD) != -1;
#endif
}

} // namespace

int RunScript(Context &context, const std::string &file, bool keepGoing) {
    if (file == "-") {
        if (!StandardInputOpen()) {
            return ScriptFault(context, "standard input is closed: there is no script to read");
        }
        return RunLines(context, std::cin, file, keepGoing);
    }
    std::error_code error;
    // Tested before the open, since on some platforms a folder opens and only reading it fails,
    // which would look like an empty script. Passing error keeps a failed check from throwing.
    if (std::filesystem::is_directory(file, error)) {
        return ScriptFault(context, "cannot read " + QuoteOperand(file) + ": it is a folder");
    }
    // Cleared so that an old value is not taken for the reason; if the open sets none, it stays 0
    // and the message leaves the reason out.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int reason = errno;
        return ScriptFault(
            context, "cannot read " + QuoteOperand(file) +
                         (reason != 0 ? ": " + std::string{std::strerror(reason)} : std::string{}));
    }
    return RunLines(context, in, file, keepGoing);
}

namespace {

int Script(Context &context, const Command &command, const Values &values) {
    const std::string &file = values.Text(0);
    const bool keepGoing = values.OptionValue(KEEP_GOING_OPTION) != 0;
    if (file == "-" && context.inScript) {
        return UsageError(context, command,
                          "standard input is kovctl's own, not a line's: name a file");
    }
    // RunLines adds one for each level, so counting from 0 a file that runs itself starts eight
    // times, and the ninth start, at scriptDepth 8, is refused. RunScript does not test this
    // itself.
    if (context.scriptDepth >= SCRIPT_DEPTH_LIMIT) {
        return UsageError(context, command,
                          "scripts run one inside another at most " +
                              std::to_string(SCRIPT_DEPTH_LIMIT) + " deep");
    }
    return RunScript(context, file, keepGoing);
}

constexpr Operand SCRIPT_FILE[] = {
    {.placeholder = "FILE|-", .what = "script file", .type = OperandType::TEXT, .file = true}};
constexpr Option SCRIPT_OPTIONS[] = {{.name = KEEP_GOING_OPTION}};

} // namespace

// The help text spells out 8 and 4096, so it must change together with SCRIPT_DEPTH_LIMIT and
// SCRIPT_LINE_LIMIT.
const Command &ScriptCommand() {
    static constexpr Command SCRIPT{
        "script",
        "",
        SCRIPT_FILE,
        "run a file or standard input (-), one command a line",
        "",
        Kind::CHANGES,
        &Script,
        "Lines run in order in this one process; # starts a comment. The first line\n"
        "that fails (a failing status, bad arguments, anything but exit 0) stops the\n"
        "script: standard error names it as FILE:LINE (<stdin>:LINE for -), and the\n"
        "script's exit code is that line's. --keep-going runs every line and exits\n"
        "with the first failure's code (0 when none failed). Ctrl-C stops it after\n"
        "the line it came in (exit 130). With --json each line's object has its\n"
        "line number as \"line\". A line script FILE runs that file's lines in its\n"
        "place, with its own --keep-going, and fails as its first failure does;\n"
        "scripts nest at most 8 deep, and a line cannot read standard input\n"
        "(script -). In the shell, script FILE runs a file the same way. A line\n"
        "holds at most 4096 characters; a longer one stops the script (exit 2), as\n"
        "do a folder, a file that cannot be read (with the reason) and a closed\n"
        "standard input. A line exit [N] (or quit [N]) ends the script it is in, with\n"
        "status N (0-255), or without N as its end would, --keep-going or not.",
        SCRIPT_OPTIONS,
        PanelOffer::NOT_OFFERED};
    return SCRIPT;
}

} // namespace kovctl
