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
#if defined(_WIN32)
constexpr DWORD CTRL_C_GRACE_MS = 100;
#else
constexpr int HISTORY_LINES = 1000;
#endif

LineRunner lineRunner = &RunCommandLine;

void ShellError(const Context &context, const std::string &message) {
    context.out->flush();
    if (context.json) {
        WriteJson(*context.out, {{"command", "shell"}, {"error", "usage"}, {"message", message}});
        *context.out << "\n";
        context.out->flush();
    } else {
        *context.err << "kovctl shell: " << message << "\n";
        context.err->flush();
    }
}

// Runs one line; false when it ends the shell. last: the status of the
// last command, which exit without a status and the end of input give, as
// in sh.
bool RunLine(Context &context, const std::string &line, int &last) {
    std::vector<std::string> words = SplitLine(line);
    if (words.empty()) {
        return true;
    }
    if (ExitLine exit; ReadExitLine(words, last, exit)) {
        last = exit.status;
        if (exit.error.empty()) {
            return false;
        }
        ShellError(context, exit.error + "; the shell goes on (" + words[0] + " [0-255])");
        return true;
    }
    Context lineContext = context;
    lineContext.inScript = true;
    last = lineRunner(lineContext, std::move(words));
    // Ctrl-C ends the command it came in (a watch), not the shell.
    if (Interrupted()) {
        ClearInterrupt();
        *context.out << "\n";
    }
    return true;
}

// Which reader takes the lines: one with line editing only where a person
// types and reads at a terminal.
enum class Reader {
    EDITING,           // standard input and output at a terminal
    PLAIN_AT_TERMINAL, // typed at a terminal, output elsewhere (| tee log)
    PLAIN,             // lines from a pipe or a file: no prompt, as sh -s
};

void Greet(std::ostream &screen, Reader reader) {
    screen << "kovctl shell: one command a line; help [GROUP [COMMAND]] tells them.\n"
#if defined(_WIN32)
              "exit [N], quit or Ctrl-Z Enter ends it. The console's line editing and\n"
              "history (arrows, F7).\n";
    static_cast<void>(reader);
#else
              "exit [N], quit or Ctrl-D ends it. "
           << (reader == Reader::EDITING
                   ? "Line editing and history (libedit); Tab completes.\n"
                   : "Plain reader: standard output is not a terminal, so no\n"
                     "line editing, history or completion.\n");
#endif
    screen.flush();
}

// Lines as they come. From a pipe or a file each is shown after "> " as a
// script shows it; typed at a terminal, the greeting and prompt go to
// standard error, so that the output holds only the results.
int ReadPlain(Context &context, Reader reader) {
    const bool prompted = reader == Reader::PLAIN_AT_TERMINAL;
    if (prompted) {
        Greet(*context.err, reader);
    }
    int last = EXIT_OK;
    std::string line;
    std::streambuf &source = *std::cin.rdbuf();
    for (;;) {
        if (prompted) {
            *context.err << PROMPT;
            context.err->flush();
        }
        const LineRead read = ReadScriptLine(source, line);
        if (read == LineRead::End) {
            if (prompted && Interrupted()) {
                // Ctrl-C at the prompt: a new prompt on a line of its own.
                ClearInterrupt();
                std::cin.clear();
                std::clearerr(stdin);
                *context.err << "\n";
                continue;
            }
            break;
        }
        if (read == LineRead::TooLong) {
            ShellError(context, "a line longer than " + std::to_string(SCRIPT_LINE_LIMIT) +
                                    " characters; the shell stops here");
            return EXIT_USAGE;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A typed line is on the screen already, as in sh.
        if (!prompted && !context.json) {
            const std::vector<std::string> words = SplitLine(line);
            std::string echo;
            for (const std::string &word : words) {
                echo += (echo.empty() ? "" : " ") + word;
            }
            if (!echo.empty()) {
                *context.out << "> " << echo << "\n";
            }
        }
        if (!RunLine(context, line, last)) {
            break;
        }
    }
    if (prompted) {
        *context.err << "\n";
    }
    return last;
}

#if defined(_WIN32)

// The console in its cooked mode edits the line and keeps the history (the
// arrow keys, F7), whatever the output is; completion it has not. With the
// output elsewhere (| tee log), the greeting and prompt go to standard
// error, as sh's do.
int Interact(Context &context) {
    std::ostream &screen = InteractiveTerminal() ? *context.out : *context.err;
    Greet(screen, Reader::EDITING);
    int last = EXIT_OK;
    std::string line;
    for (;;) {
        screen << PROMPT;
        screen.flush();
        if (!std::getline(std::cin, line)) {
            // Ctrl-C ends the console's read at once, and its handler runs on
            // a thread of its own: give it a moment to say so.
            if (!Interrupted()) {
                Sleep(CTRL_C_GRACE_MS);
            }
            if (Interrupted()) {
                ClearInterrupt();
                std::cin.clear();
                screen << "\n";
                continue;
            }
            break;
        }
        if (!RunLine(context, line, last)) {
            break;
        }
    }
    screen << "\n";
    return last;
}

#else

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
    Greet(*context.out, Reader::EDITING);
    completing = context.catalog;
    rl_readline_name = "kovctl";
    rl_attempted_completion_function = &Complete;
    const std::string history = HistoryFile();
    using_history();
    stifle_history(HISTORY_LINES);
    if (!history.empty()) {
        static_cast<void>(read_history(history.c_str()));
    }
    int last = EXIT_OK;
    for (;;) {
        char *input = readline(PROMPT);
        if (input == nullptr) {
            if (Interrupted()) {
                // Ctrl-C at the prompt: a new prompt on a line of its own.
                ClearInterrupt();
                *context.out << "\n";
                context.out->flush();
                continue;
            }
            break;
        }
        const std::string line{input};
        std::free(input);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            add_history(line.c_str());
        }
        if (!RunLine(context, line, last)) {
            break;
        }
    }
    *context.out << "\n";
    if (!history.empty()) {
        static_cast<void>(write_history(history.c_str()));
    }
    return last;
}

#endif

} // namespace

void SetShellLineRunner(LineRunner run) {
    lineRunner = run;
}

bool InputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool InteractiveTerminal() {
#if defined(_WIN32)
    return InputIsTerminal() && _isatty(_fileno(stdout)) != 0;
#else
    return InputIsTerminal() && isatty(STDOUT_FILENO) != 0;
#endif
}

namespace {

int RunShell(Context &context, const Command &command, const Values & /*values*/) {
    if (context.inScript) {
        return UsageError(context, command, "the shell runs from kovctl's own command line");
    }
    if (!InputIsTerminal()) {
        return ReadPlain(context, Reader::PLAIN);
    }
#if defined(_WIN32)
    return Interact(context);
#else
    return InteractiveTerminal() ? Interact(context)
                                 : ReadPlain(context, Reader::PLAIN_AT_TERMINAL);
#endif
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
        "in one process (so the drivers' tables carry from line to line), but a\n"
        "failing line does not end it. exit [N] or quit [N] ends it with status N,\n"
        "without N (and at the end of input) with the last command's status, as sh\n"
        "does. help [GROUP [COMMAND]] tells a group's or a command's use; script\n"
        "FILE runs a file's lines. Ctrl-C ends a watch, and at the prompt gives a\n"
        "new prompt. The greeting says which reader takes the lines. On Linux,\n"
        "with input and output at a terminal, libedit: the arrow keys edit and\n"
        "recall lines, Tab completes groups, commands and names, the history is kept\n"
        "in ~/.kovctl_history; typed at a terminal with the output elsewhere\n"
        "(kovctl shell | tee log), a plain reader without editing. On Windows, with\n"
        "input at the console, the console's own editing and history (arrows, F7),\n"
        "without completion. With the output elsewhere the greeting and prompt go\n"
        "to standard error, as sh's do. From a pipe or a file there is neither, and\n"
        "each line is shown after \"> \" as a script shows it.",
        {},
        PanelOffer::NOT_OFFERED};
    return SHELL;
}

} // namespace kovctl
