/*
 * Turns a request's words into a row of the command table and a verdict on it. OfferedCommand
 * looks up the group by the first word and the command by the second, and ClassifyCommand builds
 * on that result, so both agree on what is refused. SplitWords makes such a word list from a typed
 * line.
 */
#include "serve/command_policy.h"

#include <algorithm>

namespace kovctl::serve {

const Command *OfferedCommand(const Catalog &catalog, const std::vector<std::string> &words) {
    // Options are the panel's to set (--json), never the request's.
    if (words.size() < 2 || std::any_of(words.begin(), words.end(), [](const std::string &word) {
            return word.rfind("--", 0) == 0;
        })) {
        return nullptr;
    }
    const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                    [&](const Group &g) { return g.name == words[0]; });
    if (group == catalog.groups.end()) {
        return nullptr;
    }
    const auto command = std::find_if(group->commands.begin(), group->commands.end(),
                                      [&](const Command &c) { return c.name == words[1]; });
    // Words after the second are not checked here, except for the leading "--" above.
    return command != group->commands.end() && command->panel == PanelOffer::OFFERED ? &*command
                                                                                     : nullptr;
}

CommandKind ClassifyCommand(const Catalog &catalog, const std::vector<std::string> &words) {
    const Command *command = OfferedCommand(catalog, words);
    if (command == nullptr) {
        return CommandKind::REFUSED;
    }
    // Any kind other than these two counts as a change, so a newly added kind gets the stricter
    // class.
    return command->kind == Kind::READS || command->kind == Kind::LOCAL ? CommandKind::READ
                                                                        : CommandKind::CHANGE;
}

// Quotes have no special meaning. Runs of blanks yield no empty words: " a \t b " gives "a" and
// "b".
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.emplace_back(line.substr(start, i - start));
        }
    }
    return words;
}

} // namespace kovctl::serve
