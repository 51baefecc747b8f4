#include "frontends/dispatch.h"
#include "results/output.h"
#include "table/reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "commands/interrupt.h"
#include "frontends/dispatch.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
// libedit's readline interface (BSD licence); the names are libedit's.
#include <editline/readline.h>
#endif

namespace kovctl {

namespace {

constexpr char PROMPT[] = "kovctl> ";
constexpr int HISTORY_LINES = 1000;
#if defined(_WIN32)
constexpr DWORD CTRL_C_GRACE_MS = 100;
#endif

LineRunner lineRunner = &RunCommandLine;

// Runs one line; false when it asks the shell to end.
bool RunLine(Context &context, const std::string &line) {
    std::vector<std::string> words = SplitLine(line);
    if (words.empty()) {
        return true;
    }
    if (words.size() == 1 && (words[0] == "exit" || words[0] == "quit")) {
        return false;
    }
    Context lineContext = context;
    lineContext.inScript = true;
    static_cast<void>(lineRunner(lineContext, std::move(words)));
    // Ctrl-C ends the command it came in (a watch), not the shell.
    if (Interrupted()) {
        ClearInterrupt();
        *context.out << "\n";
    }
    return true;
}

void Greet(const Context &context) {
    *context.out << "kovctl shell: one command a line (kovctl --help lists them); exit, quit or "
#if defined(_WIN32)
                    "Ctrl-Z Enter ends it.\n";
#else
                    "Ctrl-D ends it. Tab completes.\n";
#endif
    context.out->flush();
}

#if defined(_WIN32)

bool AtTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

// The console in its cooked mode edits the line and keeps the history (the
// arrow keys, F7); completion it has not.
int Interact(Context &context) {
    Greet(context);
    std::string line;
    for (;;) {
        *context.out << PROMPT;
        context.out->flush();
        if (!std::getline(std::cin, line)) {
            // Ctrl-C ends the console's read at once, and its handler runs on
            // a thread of its own: give it a moment to say so.
            if (!Interrupted()) {
                Sleep(CTRL_C_GRACE_MS);
            }
            if (Interrupted()) {
                ClearInterrupt();
                std::cin.clear();
                *context.out << "\n";
                continue;
            }
            break;
        }
        if (!RunLine(context, line)) {
            break;
        }
    }
    *context.out << "\n";
    return EXIT_OK;
}

#else

bool AtTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

// The candidates for the word being completed, handed out one by one as
// libedit asks (state 0 starts again).
std::vector<std::string> candidates;
const Catalog *completing = nullptr;

char *NextCandidate(const char * /*text*/, int state) {
    static std::size_t next = 0;
    if (state == 0) {
        next = 0;
    }
    // libedit frees what it is given, so each one is its own allocation.
    return next < candidates.size() ? strdup(candidates[next++].c_str()) : nullptr;
}

char **Complete(const char *text, int start, int /*end*/) {
    const std::string before(rl_line_buffer, static_cast<std::size_t>(start));
    candidates = Completions(*completing, SplitLine(before), text);
    rl_attempted_completion_over = 1; // no file names
    return rl_completion_matches(text, &NextCandidate);
}

std::string HistoryFile() {
    const char *home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string{home} + "/.kovctl_history"
                                            : std::string{};
}

int Interact(Context &context) {
    Greet(context);
    completing = context.catalog;
    rl_readline_name = "kovctl";
    rl_attempted_completion_function = &Complete;
    const std::string history = HistoryFile();
    using_history();
    stifle_history(HISTORY_LINES);
    if (!history.empty()) {
        static_cast<void>(read_history(history.c_str()));
    }
    for (;;) {
        char *input = readline(PROMPT);
        if (input == nullptr) {
            if (Interrupted()) {
                ClearInterrupt();
                continue;
            }
            break;
        }
        const std::string line{input};
        std::free(input);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            add_history(line.c_str());
        }
        if (!RunLine(context, line)) {
            break;
        }
    }
    std::cout << "\n";
    if (!history.empty()) {
        static_cast<void>(write_history(history.c_str()));
    }
    return EXIT_OK;
}

#endif

} // namespace

void SetShellLineRunner(LineRunner run) {
    lineRunner = run;
}

bool InteractiveTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0 && _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
#endif
}

namespace {

int RunShell(Context &context, const Command &command, const Values & /*values*/) {
    if (context.inScript) {
        return UsageError(context, command, "the shell runs from kovctl's own command line");
    }
    if (!AtTerminal()) {
        // Lines from a pipe or a file: as a script reads them.
        return RunScript(context, {"-"});
    }
    return Interact(context);
}

} // namespace

const Command &ShellCommand() {
    static constexpr Command SHELL{
        SHELL_COMMAND,
        "",
        {},
        "commands typed at a prompt, with history and line editing",
        "",
        Kind::CHANGES,
        &RunShell,
        "What kovctl alone starts at a terminal. One command a line, as in a script,\n"
        "in one process (so the drivers' tables carry from line to line); exit,\n"
        "quit or end of input ends it, Ctrl-C ends a watch. On Linux (libedit): the\n"
        "arrow keys edit and recall lines, Tab completes groups, commands and\n"
        "names, the history is kept in ~/.kovctl_history. On Windows the console's\n"
        "own editing and history (arrows, F7) serve, without completion. Read from\n"
        "a pipe or a file, it runs the lines as kovctl script - does.",
        {},
        PanelOffer::NOT_OFFERED};
    return SHELL;
}

} // namespace kovctl
