// What is written from the command table for readers: the help texts, the
// manual page, bash completion and the shell's completion candidates.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"

namespace kovctl {

// kovctl's exit codes and what each means, for --help and the manual page.
struct ExitStatus {
    int code;
    std::string_view meaning;
};
std::span<const ExitStatus> ExitStatuses();
// The usage lines of kovctl as a whole, without "usage: kovctl ".
std::span<const std::string_view> Synopsis();

// Help texts (help.cpp).
void PrintOverview(std::ostream &out, const Catalog &catalog);
void PrintGroupHelp(std::ostream &out, const Group &group);
void PrintCommandHelp(std::ostream &out, const Command &command);

// The build installs these beside kovctl (reference.cpp).
void PrintBashCompletion(std::ostream &out, const Catalog &catalog);
void PrintManPage(std::ostream &out, const Catalog &catalog);

// What may follow the words before it on a command line and starts with
// prefix: groups and stand-alone commands first, then a group's commands,
// then the names and options its operands take. Sorted, no repeats
// (completion.cpp).
std::vector<std::string> Completions(const Catalog &catalog, std::span<const std::string> before,
                                     std::string_view prefix);

} // namespace kovctl
