// Reading the backplane's settings (sim_config.h).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "file_identity.h"
#include "sim_config.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {

constexpr int32_t DEFAULT_PWM_SLOT = 2;
constexpr int32_t DEFAULT_ENCODER_SLOT = 4;
constexpr int64_t FIRMWARE_MAX = 255;

// Gives a view into text, not a copy. Example: "  a b " has its first other character at 2 and its
// last at 4, so substr takes 4 - 2 + 1 = 3 characters, "a b".
std::string_view Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// text in double quotes, for messages. (Built by appending: GCC 12 warns
// wrongly of overlap on a literal + std::string.)
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

bool HasControlCharacter(std::string_view line) {
    for (const char c : line) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative and count as
        // below 0x20, and paths with accents would be refused.
        const auto code = static_cast<unsigned char>(c);
        if ((code < 0x20 && c != '\t') || code == 0x7F) {
            return true;
        }
    }
    return false;
}

// A whole decimal number, or with hex a 0x-prefixed one, within min to max.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max, bool hex) {
    int base = 10;
    // A bare "0x" keeps base 10 and fails below, since from_chars stops at the x; "0x1F" loses its
    // prefix and gives 31.
    if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    int64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value, base);
    // stop != end refuses trailing text such as the a in "12a"; from_chars itself refuses a
    // leading blank or plus sign and reports overflow.
    if (text.empty() || fault != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> ParseModule(std::string_view text) {
    if (text == "pwm") {
        return ULVEX_SIM_PWM;
    }
    if (text == "encoder" || text == "enc") { // enc: as kovctl names it
        return ULVEX_SIM_ENCODER;
    }
    if (text == "empty") {
        return ULVEX_SIM_EMPTY;
    }
    return std::nullopt;
}

// The slot N if key is "slot<N>" followed by suffix, N 0 to 7.
std::optional<std::size_t> SlotOf(std::string_view key, std::string_view suffix) {
    constexpr std::string_view prefix = "slot";
    // The length is compared first, so the digit and suffix positions exist. "slot3.firmware" with
    // suffix ".firmware" has 4 + 1 + 9 = 14 characters; "slot12" has 6 where an empty suffix asks
    // for 5, and ends as an unknown setting.
    if (key.size() != prefix.size() + 1 + suffix.size() || key.substr(0, prefix.size()) != prefix ||
        key.substr(prefix.size() + 1) != suffix) {
        return std::nullopt;
    }
    const char digit = key[prefix.size()];
    if (digit < '0' || digit >= '0' + SLOT_COUNT) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(digit - '0');
}

// Takes the settings line by line and gathers faults instead of stopping at the first, so one run
// reports them together. Finish has to come after the last Line, and where and errors must outlive
// the reader, which keeps references to both.
class SettingsReader {
  public:
    SettingsReader(const std::string &where, bool fromFile, std::vector<std::string> &errors)
        : where_(where), fromFile_(fromFile), errors_(errors) {}

    void Line(std::size_t number, std::string_view line);
    // The checks that need every setting.
    void Finish();
    const SimConfig &Config() const { return config_; }

  private:
    void Fault(std::size_t line, const std::string &what) {
        errors_.push_back(where_ + ":" + std::to_string(line) + ": " + what);
    }
    void Setting(std::size_t line, const std::string &key, std::string_view value);

    SimConfig config_ = DefaultConfig();
    const std::string &where_;
    bool fromFile_;
    std::vector<std::string> &errors_;
    // Each key with the line that set it first; finds repeats and gives Finish the line to report.
    std::map<std::string, std::size_t> firstLine_;
};

void SettingsReader::Line(std::size_t number, std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1); // a file written on Windows
    }
    if (line.size() > CONFIG_MAX_LINE) {
        Fault(number, "longer than " + std::to_string(CONFIG_MAX_LINE) + " characters");
        return;
    }
    if (HasControlCharacter(line)) {
        Fault(number, "holds a control character");
        return;
    }
    const std::string_view text = Trim(line);
    if (text.empty() || text[0] == '#') {
        return;
    }
    // The first = divides, so a value may hold more of them: "vcd = a=b.vcd" names the file
    // a=b.vcd.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        Fault(number, "expected <setting> = <value>, found " + Quoted(text));
        return;
    }
    const std::string key(Trim(text.substr(0, equals)));
    const std::string_view value = Trim(text.substr(equals + 1));
    if (key.empty() || value.empty()) {
        Fault(number, "expected <setting> = <value>, found " + Quoted(text));
        return;
    }
    // The key is recorded before its value is judged, so a second line for it is refused even when
    // the first was faulty.
    const auto [first, added] = firstLine_.try_emplace(key, number);
    if (!added) {
        Fault(number, key + " is set again (first on line " + std::to_string(first->second) + ")");
        return;
    }
    Setting(number, key, value);
}

// A faulty value returns before config_ is touched, so that setting keeps its default. SlotOf
// matches whole keys, which keeps slot3.firmware out of the first branch.
void SettingsReader::Setting(std::size_t line, const std::string &key, std::string_view value) {
    const std::string quoted = Quoted(value);
    if (const auto slot = SlotOf(key, "")) {
        const auto module = ParseModule(value);
        if (!module) {
            Fault(line, key + ": " + quoted + " is none of pwm, encoder (or enc), empty");
            return;
        }
        config_.modules[*slot] = *module;
        // Set even if the module equals the default: naming a slot is what asks a saved session to
        // match.
        config_.slotNamed[*slot] = true;
    } else if (const auto firmwareSlot = SlotOf(key, ".firmware")) {
        const auto version = ParseInteger(value, 0, FIRMWARE_MAX, true);
        if (!version) {
            Fault(line, key + ": " + quoted + " is no firmware version (0 to 255)");
            return;
        }
        config_.firmware[*firmwareSlot] = static_cast<uint8_t>(*version);
    } else if (const auto pairSlot = SlotOf(key, ".zero_pair")) {
        if (value != "0" && value != "65536") {
            Fault(line, key + ": " + quoted + " is neither 0 (0 us) nor 65536 (counts)");
            return;
        }
        config_.zeroPairFull[*pairSlot] = value == "65536";
    } else if (key == "slot_limit") {
        const auto limit = ParseInteger(value, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max(), false);
        if (!limit) {
            Fault(line, key + ": " + quoted + " is no 32-bit integer");
            return;
        }
        config_.slotLimit = static_cast<int32_t>(*limit);
    } else if (key == "vcd") {
        config_.vcdPath = value;
    } else if (key == "vcd_counts") {
        if (value != "vector" && value != "bits") {
            Fault(line, key + ": " + quoted + " is neither vector nor bits");
            return;
        }
        config_.vcdCountsAsBits = value == "bits";
    } else if (key == "trace") {
        config_.tracePath = value;
    } else if (key == "session") {
        config_.sessionPath = value;
    } else {
        Fault(line, "unknown setting " + Quoted(key) +
                        " (known: slot<N>, slot<N>.firmware, slot_limit, vcd, vcd_counts, trace, "
                        "session)");
    }
}

// These checks wait for the end because a slot's module may be set after its firmware or zero_pair
// line.
void SettingsReader::Finish() {
    for (std::size_t slot = 0; slot < config_.firmware.size(); ++slot) {
        const std::string key = "slot" + std::to_string(slot) + ".firmware";
        // Tests whether a version was given, not its value: "slot3.firmware = 0" is refused as
        // well while slot 3 stays empty, as it is by default.
        if (config_.firmware[slot] && config_.modules[slot] == ULVEX_SIM_EMPTY) {
            Fault(firstLine_[key], key + ": slot " + std::to_string(slot) + " holds no module");
        }
        const std::string pairKey = "slot" + std::to_string(slot) + ".zero_pair";
        // Asks firstLine_ because zeroPairFull is false both when unset and when set to 0. With
        // the default layout "slot4.zero_pair = 0" is a fault, as slot 4 holds an encoder module.
        if (firstLine_.count(pairKey) != 0 && config_.modules[slot] != ULVEX_SIM_PWM) {
            Fault(firstLine_[pairKey],
                  pairKey + ": slot " + std::to_string(slot) + " holds no PWM module");
        }
    }
    // Judged by the files themselves: two spellings of one file, or a link
    // to it, would overwrite each other.
    const bool vcd = !config_.vcdPath.empty();
    const bool trace = !config_.tracePath.empty();
    if (vcd && trace && SameFile(config_.vcdPath, config_.tracePath)) {
        Fault(firstLine_["trace"], "trace names the same file as vcd");
    }
    // Only a file gives where_ as a path; for inline settings it is just the word "settings".
    if (fromFile_ && vcd && SameFile(config_.vcdPath, where_)) {
        Fault(firstLine_["vcd"], "vcd names this settings file");
    }
    if (fromFile_ && trace && SameFile(config_.tracePath, where_)) {
        Fault(firstLine_["trace"], "trace names this settings file");
    }
}

} // namespace

SimConfig DefaultConfig() {
    SimConfig config;
    config.modules[DEFAULT_PWM_SLOT] = ULVEX_SIM_PWM;
    config.modules[DEFAULT_ENCODER_SLOT] = ULVEX_SIM_ENCODER;
    return config;
}

SimConfig ParseSettings(std::string_view text, char separator, const std::string &where,
                        bool fromFile, std::vector<std::string> &errors) {
    SettingsReader reader(where, fromFile, errors);
    std::size_t number = 1;
    for (;;) {
        const std::size_t end = text.find(separator);
        reader.Line(number, text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
        ++number;
    }
    reader.Finish();
    return reader.Config();
}

// A source that cannot be read yields the default layout plus an entry in errors, so a caller has
// to judge by errors and not by the result.
SimConfig ReadConfigSource(const std::string &source, std::vector<std::string> &errors) {
    const std::string limit = std::to_string(CONFIG_MAX_FILE);
    if (source.find('=') != std::string::npos) {
        if (source.size() > CONFIG_MAX_FILE) {
            errors.push_back("settings: longer than " + limit + " characters");
            return DefaultConfig();
        }
        return ParseSettings(source, ';', "settings", false, errors);
    }
    // Binary mode keeps the byte count true on Windows; Line takes off the carriage returns.
    std::FILE *file = std::fopen(source.c_str(), "rb");
    if (file == nullptr) {
        errors.push_back(source + ": cannot be read: " + std::strerror(errno));
        return DefaultConfig();
    }
    // One byte more than allowed tells a file that is too large.
    std::string text(CONFIG_MAX_FILE + 1, '\0');
    // Asks for 65,537 bytes and cuts text to what came: 65,536 passes the size check below, 65,537
    // does not.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);
    if (failed) {
        errors.push_back(source + ": cannot be read");
        return DefaultConfig();
    }
    if (text.size() > CONFIG_MAX_FILE) {
        errors.push_back(source + ": larger than " + limit + " bytes");
        return DefaultConfig();
    }
    return ParseSettings(text, '\n', source, true, errors);
}

} // namespace ulvex::sim
