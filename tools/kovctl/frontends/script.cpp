// kovctl script: command lines from a file or standard input, run in this
// one process so that the drivers' tables carry from line to line, as they
// do in an application.
#include <filesystem>
#include <fstream>
#include <iostream>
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
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::string word;
        bool quoted = false;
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

namespace {

enum class LineRead { Line, End, TooLong };

// One line without its end, at most SCRIPT_LINE_LIMIT characters, so that
// no input (a huge line, /dev/zero) takes memory without bound.
LineRead ReadLine(std::streambuf &in, std::string &line) {
    line.clear();
    for (;;) {
        const int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        if (c == '\n') {
            return LineRead::Line;
        }
        if (line.size() == SCRIPT_LINE_LIMIT) {
            return LineRead::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
}

int ScriptFault(Context &context, const std::string &message) {
    context.out->flush();
    if (context.json) {
        WriteJson(*context.out, {{"command", "script"}, {"error", "usage"}, {"message", message}});
        *context.out << "\n";
    } else {
        *context.err << "kovctl script: " << message << "\n";
    }
    return EXIT_USAGE;
}

int RunLines(Context &context, std::istream &in) {
    int firstFailure = EXIT_OK;
    std::string line;
    std::streambuf &source = *in.rdbuf();
    // Ctrl-C ends the script after the line it came in.
    for (int number = 1; !Interrupted(); ++number) {
        const LineRead read = ReadLine(source, line);
        if (read == LineRead::End) {
            break;
        }
        if (read == LineRead::TooLong) {
            ScriptFault(context, "line " + std::to_string(number) + ": longer than " +
                                     std::to_string(SCRIPT_LINE_LIMIT) +
                                     " characters; the script stops here");
            return EXIT_USAGE;
        }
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
        Context lineContext = context;
        lineContext.where = "line " + std::to_string(number) + ": ";
        lineContext.inScript = true;
        const int result = RunCommandLine(lineContext, std::move(words));
        if (firstFailure == EXIT_OK || result == EXIT_INTERRUPTED) {
            firstFailure = result;
        }
    }
    return firstFailure;
}

bool StandardInputOpen() {
#if defined(_WIN32)
    return _get_osfhandle(0) != -1;
#else
    return fcntl(0, F_GETFD) != -1;
#endif
}

} // namespace

int RunScript(Context &context, const std::vector<std::string> &operands) {
    const std::string &file = operands.front();
    if (file == "-") {
        if (!StandardInputOpen()) {
            return ScriptFault(context, "standard input is closed: there is no script to read");
        }
        return RunLines(context, std::cin);
    }
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return ScriptFault(context, "cannot read " + QuoteOperand(file) + ": it is a folder");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return ScriptFault(context, "cannot read " + QuoteOperand(file));
    }
    return RunLines(context, in);
}

namespace {

int Script(Context &context, const Command &command, const Values &values) {
    if (context.inScript) {
        return UsageError(context, command, "a script cannot run another script");
    }
    return RunScript(context, {values.Text(0)});
}

constexpr Operand SCRIPT_FILE[] = {
    {.placeholder = "FILE|-", .what = "script file", .type = OperandType::TEXT, .file = true}};

} // namespace

const Command &ScriptCommand() {
    static constexpr Command SCRIPT{
        "script",
        "",
        SCRIPT_FILE,
        "run a file or standard input (-), one command a line",
        "",
        Kind::CHANGES,
        &Script,
        "Lines run in order in this one process; # starts a comment. The exit code\n"
        "is that of the first line that failed, 0 when none did. A line holds at most\n"
        "4096 characters; a longer one stops the script (exit 2), as do a folder and a\n"
        "closed standard input.",
        {},
        PanelOffer::NOT_OFFERED};
    return SCRIPT;
}

} // namespace kovctl
