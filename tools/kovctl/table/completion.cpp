// Completion candidates, from the command table as --help shows it.
#include <algorithm>

#include "table/reference.h"

namespace kovctl {

namespace {

constexpr std::string_view SHELL_WORDS[] = {"exit", "help", "quit"};
constexpr std::string_view GLOBAL_OPTIONS[] = {"--help", "--json"};

void Add(std::vector<std::string> &out, std::string_view word, std::string_view prefix) {
    if (word.substr(0, prefix.size()) == prefix) {
        out.emplace_back(word);
    }
}

} // namespace

std::vector<std::string> Completions(const Catalog &catalog, std::span<const std::string> before,
                                     std::string_view prefix) {
    std::vector<std::string> out;
    std::vector<std::string> words;
    for (const std::string &word : before) {
        if (word.starts_with("--")) {
            continue; // global options stand anywhere
        }
        words.push_back(word);
    }
    // After help: a group, then one of its commands, as a line names them.
    const bool help = !words.empty() && words[0] == "help";
    if (help && words.size() <= 2) {
        words.erase(words.begin());
    } else if (help) {
        return {};
    }
    if (prefix.starts_with("--")) {
        for (const std::string_view option : GLOBAL_OPTIONS) {
            Add(out, option, prefix);
        }
    }
    if (words.empty()) {
        for (const Group &group : catalog.groups) {
            Add(out, group.name, prefix);
        }
        for (const Command &command : catalog.top) {
            Add(out, command.group, prefix);
        }
        if (!help) {
            for (const std::string_view word : SHELL_WORDS) {
                Add(out, word, prefix);
            }
        }
    } else {
        const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                        [&](const Group &g) { return g.name == words[0]; });
        if (group != catalog.groups.end()) {
            const std::span<const Command> commands = group->commands;
            if (words.size() == 1) {
                for (const Command &command : commands) {
                    Add(out, command.name, prefix);
                }
            } else if (const auto command =
                           std::find_if(commands.begin(), commands.end(),
                                        [&](const Command &c) { return c.name == words[1]; });
                       command != commands.end()) {
                for (const std::string_view name : OperandNames(*command, words.size() - 2)) {
                    Add(out, name, prefix);
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace kovctl
