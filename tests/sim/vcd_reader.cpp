#include "vcd_reader.h"

#include <fstream>
#include <sstream>

namespace kov::test {

bool VcdReader::Load(const std::string &path) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    changes_.clear();
    std::map<std::string, std::string> byCode;
    std::vector<std::string> scopes;
    std::string word;
    uint64_t time = 0;
    bool definitions = true;
    while (in >> word) {
        if (definitions) {
            if (word == "$scope") {
                std::string kind, name;
                in >> kind >> name;
                scopes.push_back(name);
            } else if (word == "$upscope") {
                scopes.pop_back();
            } else if (word == "$var") {
                std::string type, width, code, name;
                in >> type >> width >> code >> name;
                std::string full;
                for (std::size_t i = 1; i < scopes.size(); ++i) {
                    full += scopes[i] + ".";
                }
                byCode[code] = full + name;
                changes_[full + name];
            } else if (word == "$enddefinitions") {
                definitions = false;
            }
            continue;
        }
        if (word[0] == '#') {
            time = std::stoull(word.substr(1));
        } else if (word == "$dumpvars" || word == "$end") {
            continue;
        } else if (word[0] == 'b') {
            std::string code;
            in >> code;
            changes_[byCode.at(code)].emplace_back(time, std::stoull(word.substr(1), nullptr, 2));
        } else if (word[0] == '0' || word[0] == '1') {
            changes_[byCode.at(word.substr(1))].emplace_back(time, word[0] == '1' ? 1u : 0u);
        } else {
            return false;
        }
    }
    return !definitions;
}

const std::vector<std::pair<uint64_t, uint64_t>> &
VcdReader::Changes(const std::string &signal) const {
    static const std::vector<std::pair<uint64_t, uint64_t>> none;
    const auto found = changes_.find(signal);
    return found != changes_.end() ? found->second : none;
}

std::vector<uint64_t> VcdReader::Edges(const std::string &signal, uint64_t to) const {
    std::vector<uint64_t> times;
    const auto &changes = Changes(signal);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        if (changes[i].second == to) {
            times.push_back(changes[i].first);
        }
    }
    return times;
}

} // namespace kov::test
