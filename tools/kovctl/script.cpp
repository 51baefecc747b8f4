// kovctl script: command lines from a file or standard input, run in this
// one process so that the drivers' tables carry from line to line, as they
// do in an application.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dispatch.h"
#include "interrupt.h"

namespace kovctl {

namespace {

int RunLines(Context &context, std::istream &in) {
    int firstFailure = EXIT_OK;
    std::string line;
    // Ctrl-C ends the script after the line it came in.
    for (int number = 1; !Interrupted() && std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> words = SplitLine(line);
        if (words.empty()) {
            continue;
        }
        if (!context.json) {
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
        if (firstFailure == EXIT_OK) {
            firstFailure = result;
        }
    }
    return firstFailure;
}

} // namespace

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

int RunScript(Context &context, const std::vector<std::string> &operands) {
    const std::string &file = operands.front();
    if (file == "-") {
        return RunLines(context, std::cin);
    }
    std::ifstream in(file);
    if (!in) {
        *context.err << context.where << "kovctl script: cannot read " << file << "\n";
        return EXIT_USAGE;
    }
    return RunLines(context, in);
}

} // namespace kovctl
