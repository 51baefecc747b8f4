#include "serve/command_policy.h"

#include <algorithm>
#include <iterator>

namespace kovctl::serve {

namespace {

struct Offered {
    std::string_view group;
    std::string_view name;
    // cppcheck-suppress unusedStructMember ; read through find_if
    CommandKind kind;
};

constexpr Offered OFFERED[] = {
    {"pwm", "init", CommandKind::CHANGE},       {"pwm", "firmware", CommandKind::READ},
    {"pwm", "version", CommandKind::READ},      {"pwm", "date", CommandKind::READ},
    {"pwm", "di", CommandKind::READ},           {"pwm", "duty", CommandKind::CHANGE},
    {"pwm", "duty-deci", CommandKind::CHANGE},  {"pwm", "duty-float", CommandKind::CHANGE},
    {"pwm", "duty-count", CommandKind::CHANGE}, {"pwm", "burst", CommandKind::CHANGE},
    {"pwm", "count-mode", CommandKind::CHANGE}, {"pwm", "start", CommandKind::CHANGE},
    {"pwm", "stop", CommandKind::CHANGE},       {"pwm", "sync", CommandKind::CHANGE},
    {"pwm", "get-sync", CommandKind::READ},     {"pwm", "sync-start", CommandKind::CHANGE},
    {"pwm", "sync-stop", CommandKind::CHANGE},  {"pwm", "trigger", CommandKind::CHANGE},
    {"pwm", "get-trigger", CommandKind::READ},  {"enc", "init", CommandKind::CHANGE},
    {"enc", "firmware", CommandKind::READ},     {"enc", "version", CommandKind::READ},
    {"enc", "date", CommandKind::READ},         {"enc", "mode", CommandKind::CHANGE},
    {"enc", "get-mode", CommandKind::READ},     {"enc", "xor", CommandKind::CHANGE},
    {"enc", "get-xor", CommandKind::READ},      {"enc", "reset", CommandKind::CHANGE},
    {"enc", "count", CommandKind::READ},        {"enc", "lines", CommandKind::READ},
    {"enc", "index", CommandKind::READ},        {"plan", "", CommandKind::READ},
    {"status", "", CommandKind::READ},          {"sim", "place", CommandKind::CHANGE},
    {"sim", "firmware", CommandKind::CHANGE},   {"sim", "slot-limit", CommandKind::CHANGE},
    {"sim", "inputs", CommandKind::CHANGE},     {"sim", "fail-select", CommandKind::CHANGE},
    {"sim", "channel", CommandKind::READ},      {"sim", "masks", CommandKind::READ},
    {"sim", "counter", CommandKind::CHANGE},    {"sim", "get-counter", CommandKind::READ},
    {"sim", "lines", CommandKind::CHANGE},      {"sim", "move", CommandKind::CHANGE},
    {"sim", "index", CommandKind::CHANGE},      {"sim", "trigger", CommandKind::CHANGE},
    {"sim", "stick", CommandKind::CHANGE},
    {"sim", "set-register", CommandKind::CHANGE},
    {"sim", "queue-reads", CommandKind::CHANGE},
    {"sim", "clear-register", CommandKind::CHANGE},      {"sim", "output", CommandKind::READ},
    {"sim", "now", CommandKind::READ},
};

} // namespace

CommandKind ClassifyCommand(const std::vector<std::string> &words) {
    if (words.empty()) {
        return CommandKind::REFUSED;
    }
    // Options are the panel's to set (--json), never the request's.
    if (std::any_of(words.begin(), words.end(),
                    [](const std::string &word) { return word.rfind("--", 0) == 0; })) {
        return CommandKind::REFUSED;
    }
    const std::string_view name = words.size() > 1 ? std::string_view{words[1]} : "";
    const auto offered =
        std::find_if(std::begin(OFFERED), std::end(OFFERED), [&](const Offered &o) {
            return o.group == words[0] && (o.name.empty() || o.name == name);
        });
    return offered == std::end(OFFERED) ? CommandKind::REFUSED : offered->kind;
}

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
