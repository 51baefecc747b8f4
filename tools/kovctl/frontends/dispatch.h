// Runs one command line: global options, then GROUP COMMAND OPERAND...
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"

namespace kovctl {

// Runs tokens in this process with the catalogue, output and error
// streams of context (a caller may capture them), and answers the exit code.
int RunCommandLine(Context context, std::vector<std::string> tokens);
// The line's options in the one form the rest reads (table/options.h):
// EXIT_OK, or EXIT_USAGE with the mistake reported. RunCommandLine does it
// first; main.cpp before a session's owner sees the line.
int NormalizeLine(Context &context, std::vector<std::string> &tokens);
// One row of the table on its operand words, as a line naming it runs it
// (the simulator's functions checked, the operands parsed into values) but
// without the line's global options and set-up checks.
int RunRow(Context &context, const Command &command, const std::vector<std::string> &words,
           Values &values);

// Options of kovctl's own command line only: they name the simulated
// session before the first SDK call (main.cpp).
inline constexpr std::string_view SESSION_OPTION = "--session";
inline constexpr std::string_view NEW_SESSION_OPTION = "--new-session";

// kovctl script FILE|- (script.cpp). A script line holds at most
// SCRIPT_LINE_LIMIT characters; a longer one stops the script.
inline constexpr std::size_t SCRIPT_LINE_LIMIT = 4096;
// A script's line may run another script, up to this many deep (a file
// that runs itself stops there).
inline constexpr int SCRIPT_DEPTH_LIMIT = 8;
inline constexpr std::string_view KEEP_GOING_OPTION = "--keep-going";
// One line without its end, at most SCRIPT_LINE_LIMIT characters, so that
// no input (a huge line, /dev/zero) takes memory without bound.
enum class LineRead { Line, End, TooLong };
LineRead ReadScriptLine(std::streambuf &in, std::string &line);
// Runs file's lines ("-": standard input's) as kovctl script does.
int RunScript(Context &context, const std::string &file, bool keepGoing);
const Command &ScriptCommand();
// One command line in words: split at blanks, "double quotes" keep blanks in
// one word, a word starting with # ends the line.
std::vector<std::string> SplitLine(const std::string &line);

// A line exit [N] or quit [N], which ends the shell or the script it is in
// (script.cpp): false when words is no such line. Otherwise status is N, or
// last without N; a bad N gives EXIT_USAGE and the mistake in error.
struct ExitLine {
    int status = EXIT_OK;
    std::string error;
};
bool ReadExitLine(const std::vector<std::string> &words, int last, ExitLine &exit);

// kovctl shell (shell.cpp), also what kovctl alone starts at a terminal.
inline constexpr std::string_view SHELL_COMMAND = "shell";
const Command &ShellCommand();
// Whether standard input and output are both a terminal.
bool InteractiveTerminal();
// Whether standard input is one: the shell reads lines as they are typed.
bool InputIsTerminal();
// What runs each line the shell reads: RunCommandLine in this process,
// unless a session's owner runs them (owner/).
using LineRunner = int (*)(Context context, std::vector<std::string> words);
void SetShellLineRunner(LineRunner run);

} // namespace kovctl
