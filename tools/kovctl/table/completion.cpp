// Completion candidates, from the same command tables as --help.
#include <algorithm>
#include <cctype>

#include "frontends/shell.h"

namespace kovctl {

namespace {

constexpr std::string_view SHELL_WORDS[] = {"exit", "help", "quit"};
constexpr std::string_view GLOBAL_OPTIONS[] = {"--help", "--json"};

void Add(std::vector<std::string> &out, std::string_view word, std::string_view prefix) {
    if (word.substr(0, prefix.size()) == prefix) {
        out.emplace_back(word);
    }
}

// The words an operand may be, from its usage text: "on|off|N" offers on
// and off; "SLOT" and "N" are placeholders, "[--count N]" offers --count.
void AddOperandNames(std::vector<std::string> &out, std::string_view operands, std::size_t index,
                     std::string_view prefix) {
    std::size_t position = 0;
    std::size_t at = 0;
    while (at < operands.size()) {
        const std::size_t end = std::min(operands.find(' ', at), operands.size());
        std::string_view word = operands.substr(at, end - at);
        at = end + 1;
        if (word.starts_with("[")) {
            word.remove_prefix(1);
            if (word.starts_with("--")) {
                Add(out, word.substr(0, word.find_first_of(" ]")), prefix);
            }
            continue;
        }
        // "first|second|none..." may stand any number of times, to the end.
        const bool repeats = word.ends_with("...");
        if (repeats) {
            word.remove_suffix(3);
        }
        if (word.ends_with("]")) {
            continue;
        }
        const bool here = position == index || (repeats && index > position);
        ++position;
        if (!here) {
            continue;
        }
        std::size_t from = 0;
        while (from <= word.size()) {
            const std::size_t bar = std::min(word.find('|', from), word.size());
            const std::string_view name = word.substr(from, bar - from);
            if (!name.empty() && std::islower(static_cast<unsigned char>(name.front())) != 0) {
                Add(out, name, prefix);
            }
            from = bar + 1;
        }
    }
}

} // namespace

std::vector<std::string> Completions(std::span<const std::string> before, std::string_view prefix) {
    std::vector<std::string> out;
    std::vector<std::string> words;
    for (const std::string &word : before) {
        if (word.starts_with("--")) {
            continue; // global options stand anywhere
        }
        words.push_back(word);
    }
    if (prefix.starts_with("--")) {
        for (const std::string_view option : GLOBAL_OPTIONS) {
            Add(out, option, prefix);
        }
    }
    if (words.empty()) {
        for (const Group &group : Groups()) {
            Add(out, group.name, prefix);
        }
        for (const Command &command : TopCommands()) {
            Add(out, command.group, prefix);
        }
        for (const std::string_view word : SHELL_WORDS) {
            Add(out, word, prefix);
        }
    } else {
        const auto group = std::find_if(Groups().begin(), Groups().end(),
                                        [&](const Group &g) { return g.name == words[0]; });
        if (group != Groups().end()) {
            const std::span<const Command> commands = group->commands();
            if (words.size() == 1) {
                for (const Command &command : commands) {
                    Add(out, command.name, prefix);
                }
            } else if (const auto command =
                           std::find_if(commands.begin(), commands.end(),
                                        [&](const Command &c) { return c.name == words[1]; });
                       command != commands.end()) {
                AddOperandNames(out, command->operands, words.size() - 2, prefix);
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace kovctl
