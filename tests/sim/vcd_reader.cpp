/*
 * Parses a value change dump into a list of timed values for each signal and answers lookups on
 * it. ReadVcd first takes the definitions, which tie each short code to a dotted path, then the
 * changes, which it files under that path. The first thing wrong ends the parse with a message in
 * error, and what was read until then stays in the result. VcdReader keeps one such result, so
 * Load has to come before the lookups; an unknown name gives them an empty list, not an error.
 */
#include "vcd_reader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kov::test {

// Stops at the first later change, which is right only because ReadVcd refuses times that go back.
// With changes (0, 1) and (10, 0), time 9 gives 1 and time 10 gives 0. Before the first change the
// answer is 0.
uint64_t VcdSignal::ValueAt(uint64_t time) const {
    uint64_t value = 0;
    for (const auto &[when, what] : changes) {
        if (when > time) {
            break;
        }
        value = what;
    }
    return value;
}

namespace {

// Reads the words up to and including $end.
std::vector<std::string> UntilEnd(std::istream &in) {
    std::vector<std::string> words;
    std::string word;
    // End of input ends the loop as well, so a block without its $end cannot hang the reader.
    while (in >> word && word != "$end") {
        words.push_back(word);
    }
    return words;
}

std::string Join(const std::vector<std::string> &scopes, const std::string &name) {
    std::string path;
    for (const std::string &scope : scopes) {
        path += scope + ".";
    }
    return path + name;
}

// Takes only 0 and 1, so the unknown and high-impedance states x and z are refused. Fewer digits
// than the width stand for leading zeros: "101" in an 8-bit signal goes 1, 2, 5.
bool ParseBinary(const std::string &digits, unsigned width, uint64_t &value) {
    if (digits.empty() || digits.size() > width) {
        return false;
    }
    value = 0;
    for (const char digit : digits) {
        if (digit != '0' && digit != '1') {
            return false;
        }
        value = value << 1 | static_cast<uint64_t>(digit - '0');
    }
    return true;
}

} // namespace

VcdFile ReadVcd(const std::string &path) {
    VcdFile file;
    std::ifstream whole(path, std::ios::binary);
    if (!whole) {
        file.error = "cannot open " + path;
        return file;
    }
    // A file cut short by an abnormal end may run on in zero bytes.
    std::stringstream bytes;
    bytes << whole.rdbuf();
    std::string text = bytes.str();
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    std::istringstream in(text);
    std::vector<std::string> scopes;
    std::map<std::string, std::string> pathByCode;
    std::string word;
    bool defined = false;
    // Testing defined first matters: otherwise one more word would be taken from the stream and
    // the first time stamp lost.
    while (!defined && in >> word) {
        if (word == "$scope") {
            const auto words = UntilEnd(in);
            if (words.size() != 2) {
                file.error = "bad $scope";
                return file;
            }
            scopes.push_back(words[1]);
        } else if (word == "$upscope") {
            UntilEnd(in);
            if (scopes.empty()) {
                file.error = "$upscope without $scope";
                return file;
            }
            scopes.pop_back();
        } else if (word == "$var") {
            const auto words = UntilEnd(in);
            // The four words are type, width, code and name, so a bit range set apart from the
            // name by a space makes five and is refused.
            if (words.size() != 4 || std::stoul(words[1]) == 0) {
                file.error = "bad $var";
                return file;
            }
            const std::string name = Join(scopes, words[3]);
            // One code stands for one path here, so a second signal under the same code is an
            // error, just like a second signal under the same path.
            if (!pathByCode.emplace(words[2], name).second || file.signals.count(name) != 0) {
                file.error = "signal declared twice: " + name;
                return file;
            }
            // This also creates the entry, so a signal that is declared but never changes is still
            // found.
            file.signals[name].width = static_cast<unsigned>(std::stoul(words[1]));
        } else if (word == "$timescale") {
            const auto words = UntilEnd(in);
            for (const std::string &part : words) {
                file.timescale += part;
            }
        } else if (word == "$enddefinitions") {
            UntilEnd(in);
            defined = true;
        } else if (word.rfind('$', 0) == 0) {
            UntilEnd(in); // $version, $date, $comment
        } else {
            file.error = "unexpected '" + word + "' among the definitions";
            return file;
        }
    }
    if (!defined || !scopes.empty()) {
        file.error = "definitions unfinished";
        return file;
    }
    uint64_t time = 0;
    bool timed = false;
    while (in >> word) {
        // These words only bracket the initial dump; the values between them are read like any
        // other change.
        if (word == "$dumpvars" || word == "$end") {
            continue;
        }
        if (word[0] == '#') {
            const uint64_t next = std::stoull(word.substr(1));
            if (timed && next < time) {
                file.error = "time goes back at " + word;
                return file;
            }
            time = next;
            timed = true;
            continue;
        }
        std::string code;
        uint64_t value = 0;
        std::string digits;
        // A vector is two words, as in "b101 !", while a 1-bit change is one, as in "1!", with the
        // code right after the digit.
        if (word[0] == 'b') {
            digits = word.substr(1);
            in >> code;
        } else {
            digits = word.substr(0, 1);
            code = word.substr(1);
        }
        const auto found = pathByCode.find(code);
        // A change before the first time stamp is refused too, since it would have no time to be
        // filed under.
        if (!timed || found == pathByCode.end()) {
            file.error = "change of an undeclared signal: " + word;
            return file;
        }
        VcdSignal &signal = file.signals[found->second];
        if (!ParseBinary(digits, signal.width, value)) {
            file.error = "bad value " + digits + " for " + found->second;
            return file;
        }
        // One value an instant: a second one would be a pulse of no width.
        if (!signal.changes.empty() && signal.changes.back().first == time) {
            file.error = found->second + " changes twice at #" + std::to_string(time);
            return file;
        }
        signal.changes.emplace_back(time, value);
    }
    return file;
}

bool VcdReader::Load(const std::string &path) {
    file_ = ReadVcd(path);
    return file_.error.empty();
}

const VcdSignal *VcdReader::Find(const std::string &signal) const {
    const auto found = file_.signals.find("backplane." + signal);
    return found == file_.signals.end() ? nullptr : &found->second;
}

// The reference stays good until the next Load; for an unknown signal it refers to a static empty
// list, which outlives the call.
const std::vector<std::pair<uint64_t, uint64_t>> &
VcdReader::Changes(const std::string &signal) const {
    static const std::vector<std::pair<uint64_t, uint64_t>> none;
    const VcdSignal *found = Find(signal);
    return found == nullptr ? none : found->changes;
}

std::vector<uint64_t> VcdReader::Edges(const std::string &signal, uint64_t to) const {
    std::vector<uint64_t> times;
    const auto &changes = Changes(signal);
    // Every 1-bit signal of the modules is low before the file starts, so
    // one high in the initial dump rose at its time.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Looks only at the new value, relying on a value being written when it changes. With (0,
        // 0), (5, 1), (9, 0) the rise is at 5 and the fall at 9; the 0 at the start is no fall.
        if (changes[i].second == to && (i > 0 || to == 1)) {
            times.push_back(changes[i].first);
        }
    }
    return times;
}

} // namespace kov::test
