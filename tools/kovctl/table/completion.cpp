// Completion candidates, from the command table as --help shows it.
#include <algorithm>

#include "table/options.h"
#include "table/reference.h"

namespace kovctl {

namespace {

// Offered only for the first word of a line, and not after help.
constexpr std::string_view SHELL_WORDS[] = {"exit", "help", "quit"};

// An empty prefix matches every word, and a word shorter than the prefix matches none.
void Add(std::vector<std::string> &out, std::string_view word, std::string_view prefix) {
    if (word.substr(0, prefix.size()) == prefix) {
        out.emplace_back(word);
    }
}

} // namespace

// Sorts the words already typed into options and plain words, then lets the number of plain words
// decide what may follow: a group or top command, a command of the group, or an operand.
std::vector<std::string> Completions(const Catalog &catalog, std::span<const std::string> before,
                                     std::string_view prefix) {
    std::vector<std::string> out;
    std::vector<std::string> words;
    bool ended = false;
    for (std::size_t at = 0; at < before.size(); ++at) {
        const std::string &word = before[at];
        if (!ended && word == END_OF_OPTIONS) {
            ended = true;
        } else if (!ended && IsOptionWord(word)) {
            if (TakesNextWord(catalog, word)) {
                // If the option is the last word, this steps past the end and the loop stops; the
                // test after the loop handles that case.
                ++at; // its value
            }
        } else {
            words.push_back(word);
        }
    }
    if (!before.empty() && !ended && TakesNextWord(catalog, before.back())) {
        return out; // an option's value: nothing the table knows
    }
    // After help: a group, then one of its commands, as a line names them.
    const bool help = !words.empty() && words[0] == "help";
    // "help" leaves no words and so offers groups; "help pwm" leaves {"pwm"} and offers its
    // commands. A third word completes the name, so nothing follows it.
    if (help && words.size() <= 2) {
        words.erase(words.begin());
    } else if (help) {
        return {};
    }
    std::size_t nameWords = 0;
    const Command *command = NamedCommand(catalog, words, nameWords);
    // Options are offered only once a dash is typed, and not after "--", where a dash begins an
    // operand.
    if (!ended && prefix.starts_with("-")) {
        for (const Option &option : GlobalOptions()) {
            Add(out, option.name, prefix);
        }
        if (command != nullptr) {
            for (const Option &option : command->options) {
                Add(out, option.name, prefix);
            }
        }
    }
    if (words.empty()) {
        for (const Group &group : catalog.groups) {
            Add(out, group.name, prefix);
        }
        for (const Command &top : catalog.top) {
            Add(out, top.group, prefix);
        }
        if (!help) {
            for (const std::string_view word : SHELL_WORDS) {
                Add(out, word, prefix);
            }
        }
    } else if (command == nullptr && words.size() == 1) {
        const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                        [&](const Group &g) { return g.name == words[0]; });
        if (group != catalog.groups.end()) {
            for (const Command &member : group->commands) {
                Add(out, member.name, prefix);
            }
        }
    } else if (command != nullptr) {
        // The words beyond the command's name are operands already given, so their number is the
        // position of the next one.
        for (const std::string_view name : OperandNames(*command, words.size() - nameWords)) {
            if (!name.starts_with("-")) {
                Add(out, name, prefix);
            }
        }
    }
    // Sorting comes first because unique drops only neighbouring duplicates, such as an option
    // listed both globally and by the command.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace kovctl
