#include "serve/panel.h"

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

#include "commands/scan.h"
#include "commands/sim_library.h"
#include "frontends/dispatch.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "results/output.h"
#include "serve/access.h"
#include "serve/command_policy.h"
#include "ulvex_sim.h"

namespace kovctl::serve {

namespace {

constexpr int CHANNEL_COUNT = 8;
constexpr int AXIS_COUNT = 3;
// Request bodies are small objects; deeper nesting is refused before the
// parser, which recurses, sees it.
constexpr int MAX_JSON_DEPTH = 4;
constexpr double MIN_SPEED = 0.001;
constexpr double MAX_SPEED = 100.0;
constexpr uint64_t MAX_STEP_US = 10'000'000;
// The record keeps the newest changes (40 bytes each: 10 MiB); a scope
// answer carries at most SCOPE_LIMIT of them, the newest in its window.
constexpr size_t RECORD_CAPACITY = 262'144;
constexpr uint64_t FOLLOW_LIMIT = 65'536;
constexpr uint64_t SCOPE_LIMIT = 8'192;
constexpr uint64_t DEFAULT_WINDOW_US = 100'000;
constexpr uint64_t MAX_WINDOW_US = 60'000'000;

bool ParseUnsigned(const std::string &text, uint64_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

using Tree = boost::property_tree::ptree;

bool ParseObject(std::string_view body, Tree &tree, std::string &error) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_JSON_DEPTH) {
                error = "the request body is nested too deeply";
                return false;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    try {
        std::istringstream in{std::string{body}};
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::ptree_error &) {
        error = "the request body is not a JSON object";
        return false;
    }
    return true;
}

// A field of the request: good is false when it is there but not of the
// type; value is empty when it is absent.
template <typename T> struct Field {
    bool good = true;
    std::optional<T> value;

    Field(const Tree &tree, const char *key) {
        const auto child = tree.get_child_optional(key);
        if (!child) {
            return;
        }
        if (child->empty()) {
            if (const auto parsed = child->template get_value_optional<T>()) {
                value = *parsed;
            }
        }
        good = value.has_value();
    }
};

template <typename Function> Function Sim(const char *name) {
    return SimCast<Function>(FindSimFunction(name));
}

std::string Join(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

std::string Bits(const int32_t *values, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    return text + "]";
}

// The text kovctl printed, as a JSON value: its object, or the text.
std::string AsJsonValue(const std::string &output) {
    size_t end = output.size();
    while (end > 0 && (output[end - 1] == '\n' || output[end - 1] == ' ')) {
        --end;
    }
    std::string trimmed = output.substr(0, end);
    if (trimmed.empty()) {
        return "null";
    }
    if (trimmed.front() == '{' && trimmed.find('\n') == std::string::npos) {
        return trimmed;
    }
    return JsonString(trimmed);
}

// User text echoed in a message: printable ASCII only.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 200)) {
        out += c >= ' ' && c <= '~' ? c : '?';
    }
    return out;
}

} // namespace

Reply ErrorReply(unsigned status, std::string_view error, std::string_view message) {
    return {status, "application/json",
            "{\"error\":" + JsonString(error) + ",\"message\":" + JsonString(message) + "}"};
}

Panel::Panel(PanelSettings settings) : settings_(std::move(settings)) {
    Scan();
    if (settings_.simulated) {
        StartRecord();
    }
}

// kovctl scan's routine: it writes no register.
void Panel::Scan() {
    scan_ = ScanBackplane();
    slots_.clear();
    for (const SlotScan &found : scan_.slots) {
        Slot::Kind kind = Slot::EMPTY;
        if (found.module == SlotModule::PWM) {
            kind = Slot::PWM;
        } else if (found.module == SlotModule::ENCODER) {
            kind = Slot::ENCODER;
        } else if (found.module == SlotModule::ENCODER_ABOVE_LIMIT) {
            kind = Slot::BEYOND_LIMIT;
        }
        slots_.push_back({found.slot, kind, found.firmware});
        if (kind == Slot::ENCODER && axes_.find(found.slot) == axes_.end()) {
            axes_[found.slot] = {};
        }
    }
}

std::string Panel::SlotsJson() const {
    std::string json = "[";
    for (const SlotScan &slot : scan_.slots) {
        json += json.size() == 1 ? "" : ",";
        json += "{\"slot\":" + std::to_string(slot.slot) +
                ",\"module\":" + JsonString(SlotModuleKey(slot.module));
        if (slot.firmware >= 0) {
            json += ",\"firmware\":" + std::to_string(slot.firmware);
        }
        json += "}";
    }
    json += "],\"slot_limit\":{\"at_least\":" + std::to_string(scan_.limitAtLeast) +
            ",\"below\":" + std::to_string(scan_.limitBelow) + "}";
    return json;
}

// What the page may offer: every command the table offers to the panel,
// with its usage and whether it changes anything.
std::string Panel::CommandsJson() const {
    std::string json = "[";
    for (const Group &group : settings_.catalog->groups) {
        for (const Command &command : group.commands) {
            if (command.panel != PanelOffer::OFFERED) {
                continue;
            }
            const bool reads = command.kind == Kind::READS || command.kind == Kind::LOCAL;
            json += (json.size() == 1 ? "" : ",") + std::string{"{\"command\":"} +
                    JsonString(FullName(command)) +
                    ",\"operands\":" + JsonString(OperandsUsage(command)) +
                    ",\"summary\":" + JsonString(command.summary) +
                    ",\"changes\":" + (reads ? "false" : "true") + "}";
        }
    }
    return json + "]";
}

std::string Panel::StateJson() {
    std::string json = "{\"simulated\":" + std::string{settings_.simulated ? "true" : "false"} +
                       ",\"read_only\":" + (settings_.readOnly ? "true" : "false") +
                       ",\"remote\":" + (settings_.remote ? "true" : "false") + ",\"notes\":[";
    for (size_t i = 0; i < settings_.notes.size(); ++i) {
        json += (i == 0 ? "" : ",") + JsonString(settings_.notes[i]);
    }
    json += "],\"commands\":" + CommandsJson() + ",\"slots\":" + SlotsJson() + ",\"pwm\":[";
    bool first = true;
    for (const Slot &slot : slots_) {
        if (slot.kind != Slot::PWM) {
            continue;
        }
        std::array<int32_t, CHANNEL_COUNT> sync{};
        const int16_t syncStatus = kov_Varnel_GetSyncChannel(slot.slot, sync.data());
        std::array<int32_t, CHANNEL_COUNT> trigger{};
        for (size_t channel = 0; channel < CHANNEL_COUNT; ++channel) {
            if (kov_Varnel_GetHardwareTrigChannel(slot.slot, static_cast<int32_t>(channel),
                                                  &trigger.at(channel)) != KOV_VARNEL_OK) {
                trigger.at(channel) = -1;
            }
        }
        json += (first ? "" : ",") + std::string{"{\"slot\":"} + std::to_string(slot.slot) +
                ",\"sync\":" +
                (syncStatus == KOV_VARNEL_OK ? Bits(sync.data(), CHANNEL_COUNT) : "null") +
                ",\"trigger\":" + Bits(trigger.data(), CHANNEL_COUNT) + "}";
        first = false;
    }
    json += "],\"enc\":[";
    first = true;
    for (const Slot &slot : slots_) {
        if (slot.kind != Slot::ENCODER) {
            continue;
        }
        std::array<int32_t, AXIS_COUNT> modes{};
        std::array<int32_t, AXIS_COUNT> xors{};
        for (size_t axis = 0; axis < AXIS_COUNT; ++axis) {
            const auto number = static_cast<int32_t>(axis);
            if (kov_Ostrin_GetMode(slot.slot, number, &modes.at(axis)) != KOV_OSTRIN_OK) {
                modes.at(axis) = -1;
            }
            if (kov_Ostrin_GetXOR(slot.slot, number, &xors.at(axis)) != KOV_OSTRIN_OK) {
                xors.at(axis) = -1;
            }
        }
        json += (first ? "" : ",") + std::string{"{\"slot\":"} + std::to_string(slot.slot) +
                ",\"mode\":" + Bits(modes.data(), AXIS_COUNT) +
                ",\"xor\":" + Bits(xors.data(), AXIS_COUNT) + "}";
        first = false;
    }
    json += "],\"last\":{";
    first = true;
    for (const auto &[key, result] : last_) {
        json += (first ? "" : ",") + JsonString(key) + ":" + result;
        first = false;
    }
    json += "},\"clock\":";
    if (settings_.simulated) {
        json += "{\"running\":" + std::string{running_ ? "true" : "false"} +
                ",\"speed\":" + Decimal(speed_) + "}";
    } else {
        json += "null";
    }
    return json + "}";
}

std::string Panel::LiveJson() {
    std::string json = "{\"time_us\":";
    const auto now =
        settings_.simulated ? Sim<uint64_t(ULVEX_SIM_CALL *)()>("ulvex_sim_now") : nullptr;
    json += now != nullptr ? std::to_string(now()) : "null";
    const auto output =
        settings_.simulated
            ? Sim<int32_t(ULVEX_SIM_CALL *)(int32_t, int32_t)>("ulvex_sim_pwm_output")
            : nullptr;
    json += ",\"pwm\":[";
    bool first = true;
    for (const Slot &slot : slots_) {
        if (slot.kind != Slot::PWM) {
            continue;
        }
        int32_t value = 0;
        std::array<int32_t, CHANNEL_COUNT> inputs{};
        const int16_t status = kov_Varnel_GetDI(slot.slot, &value, inputs.data());
        json += (first ? "" : ",") + std::string{"{\"slot\":"} + std::to_string(slot.slot) +
                ",\"status\":" + std::to_string(status) + ",\"di\":" +
                (status == KOV_VARNEL_OK ? Bits(inputs.data(), CHANNEL_COUNT) : "null");
        if (output != nullptr) {
            std::array<int32_t, CHANNEL_COUNT> levels{};
            for (size_t channel = 0; channel < CHANNEL_COUNT; ++channel) {
                levels.at(channel) = output(slot.slot, static_cast<int32_t>(channel));
            }
            json += ",\"out\":" + Bits(levels.data(), CHANNEL_COUNT);
        }
        json += "}";
        first = false;
    }
    json += "],\"enc\":[";
    first = true;
    for (const Slot &slot : slots_) {
        if (slot.kind != Slot::ENCODER) {
            continue;
        }
        json += (first ? "" : ",") + std::string{"{\"slot\":"} + std::to_string(slot.slot) +
                ",\"axes\":[";
        first = false;
        std::array<Axis, AXIS_COUNT> &axes = axes_[slot.slot];
        for (size_t axis = 0; axis < AXIS_COUNT; ++axis) {
            const auto number = static_cast<int32_t>(axis);
            uint32_t count = 0;
            const int32_t status = kov_Ostrin_Read32BitEncoder(slot.slot, number, &count);
            int32_t lines[3] = {0, 0, 0};
            const int32_t lineStatus =
                kov_Ostrin_GetLineStatus(slot.slot, number, &lines[0], &lines[1], &lines[2]);
            json += axis == 0 ? "{" : ",{";
            json += "\"status\":" + std::to_string(status);
            if (status == KOV_OSTRIN_OK) {
                Axis &tracked = axes.at(axis);
                if (!tracked.started) {
                    kov_tracker_start(&tracked.tracker, count);
                    tracked.started = true;
                }
                const int64_t position = kov_tracker_update(&tracked.tracker, count);
                json += ",\"count\":" + std::to_string(count) +
                        ",\"position\":" + std::to_string(position);
            }
            if (lineStatus == KOV_OSTRIN_OK) {
                json += ",\"lines\":" + Bits(lines, 3);
            }
            json += "}";
        }
        json += "]}";
    }
    return json + "]}";
}

void Panel::Tick(uint64_t elapsedMicroseconds) {
    if (!settings_.simulated || !running_) {
        return;
    }
    const auto advance = Sim<void(ULVEX_SIM_CALL *)(uint64_t)>("ulvex_sim_advance");
    if (advance == nullptr) {
        return;
    }
    carry_ += static_cast<double>(elapsedMicroseconds) * speed_;
    const double whole = std::floor(carry_);
    carry_ -= whole;
    if (whole >= 1.0) {
        advance(static_cast<uint64_t>(whole));
    }
    FollowRecord();
}

// The page's cards show the last answer per channel or axis; a counter the
// module reset starts the position tracker again.
void Panel::Remember(const std::vector<std::string> &words, const std::string &result) {
    const std::string &group = words[0];
    if (group != "pwm" && group != "enc") {
        return;
    }
    std::string key = group + " " + (words.size() > 2 ? words[2] : "");
    if (words.size() > 3 && words[1] != "init") {
        key += " " + words[3];
    }
    last_[key] = "{\"command\":" + JsonString(Join(words)) + ",\"result\":" + result + "}";
    if (group == "enc" && words.size() > 2) {
        const int32_t slot = static_cast<int32_t>(std::strtol(words[2].c_str(), nullptr, 0));
        const auto found = axes_.find(slot);
        if (found != axes_.end()) {
            for (size_t axis = 0; axis < AXIS_COUNT; ++axis) {
                if (words.size() <= 3 || words[3] == std::to_string(axis)) {
                    found->second.at(axis).started = false;
                }
            }
        }
    }
}

Reply Panel::Run(std::string_view body) {
    Tree tree;
    std::string error;
    if (!ParseObject(body, tree, error)) {
        return ErrorReply(400, "bad-request", error);
    }
    std::vector<std::string> words;
    const auto command = tree.get_child_optional("command");
    if (!command) {
        return ErrorReply(400, "bad-request", "the body needs \"command\": a kovctl command line");
    }
    if (command->empty()) {
        words = SplitWords(command->data());
    } else {
        for (const auto &item : *command) {
            if (!item.first.empty() || !item.second.empty()) {
                return ErrorReply(400, "bad-request",
                                  "\"command\" must be a string or an array of strings");
            }
            words.push_back(item.second.data());
        }
    }
    const Catalog &catalog = *settings_.catalog;
    const CommandKind kind = ClassifyCommand(catalog, words);
    if (kind == CommandKind::REFUSED) {
        return ErrorReply(403, "refused",
                          "'" + Printable(Join(words)) +
                              "' is not offered by the panel (see docs/panel.md)");
    }
    if (kind == CommandKind::CHANGE && settings_.readOnly) {
        return ErrorReply(403, "read-only",
                          "the panel serves read-only: '" + Printable(Join(words)) +
                              "' would change a module");
    }
    std::ostringstream out;
    std::ostringstream messages;
    Context context;
    context.catalog = &catalog;
    context.json = true;
    context.inScript = true; // one command, as a script line: no script, no serve
    context.out = &out;
    context.err = &messages;
    std::vector<std::string> line{"--json"};
    line.insert(line.end(), words.begin(), words.end());
    const int exitCode = RunCommandLine(context, line);
    const std::string result = AsJsonValue(out.str());
    if (kind == CommandKind::CHANGE && exitCode != EXIT_USAGE) {
        Remember(words, result);
        if (OfferedCommand(catalog, words)->kind == Kind::CHANGES_LAYOUT) {
            Scan();
        }
    }
    unsigned status = 200;
    if (exitCode == EXIT_USAGE) {
        status = 400;
    } else if (exitCode == EXIT_UNAVAILABLE) {
        status = 501;
    }
    return {status, "application/json",
            "{\"command\":" + JsonString(Join(words)) +
                ",\"exit_code\":" + std::to_string(exitCode) + ",\"result\":" + result +
                ",\"messages\":" + JsonString(messages.str()) + "}"};
}

Reply Panel::Clock(std::string_view body) {
    if (!settings_.simulated) {
        return ErrorReply(501, "unavailable",
                          "no simulated backplane: the clock is the modules' own");
    }
    if (settings_.readOnly) {
        return ErrorReply(403, "read-only", "the panel serves read-only: the clock stays as it is");
    }
    Tree tree;
    std::string error;
    if (!ParseObject(body, tree, error)) {
        return ErrorReply(400, "bad-request", error);
    }
    const Field<double> speed(tree, "speed");
    const Field<uint64_t> step(tree, "step_us");
    const Field<bool> running(tree, "running");
    if (!speed.good || !step.good || !running.good) {
        return ErrorReply(400, "bad-request",
                          "running is true or false, speed and step_us numbers");
    }
    if (speed.value && !(*speed.value >= MIN_SPEED && *speed.value <= MAX_SPEED)) {
        return ErrorReply(400, "bad-request", "speed must be from 0.001 to 100 times real time");
    }
    if (step.value && *step.value > MAX_STEP_US) {
        return ErrorReply(400, "bad-request", "step_us must be at most 10000000");
    }
    if (speed.value) {
        speed_ = *speed.value;
    }
    if (running.value) {
        running_ = *running.value;
        carry_ = 0.0;
    }
    if (step.value && *step.value > 0) {
        Sim<void(ULVEX_SIM_CALL *)(uint64_t)>("ulvex_sim_advance")(*step.value);
        FollowRecord();
    }
    return {200, "application/json", StateJson()};
}

namespace {

// The signal's name as the waveform file has it: slot2_pwm.out0.
std::string SignalName(const ulvex_sim_change &change) {
    static constexpr const char *NAMES[] = {"out",     "di",     "trigger", "_first",
                                            "_second", "_index", "_count"};
    const bool pwm = change.signal <= ULVEX_SIM_SIGNAL_PWM_TRIGGER;
    std::string name = "slot" + std::to_string(change.slot) + (pwm ? "_pwm." : "_encoder.");
    if (change.signal < 0 || change.signal > ULVEX_SIM_SIGNAL_ENCODER_COUNT) {
        return name + "signal" + std::to_string(change.signal);
    }
    const char *suffix = NAMES[change.signal];
    if (change.signal == ULVEX_SIM_SIGNAL_PWM_TRIGGER) {
        return name + suffix;
    }
    if (pwm) {
        return name + suffix + std::to_string(change.index);
    }
    return name + "axis" + std::to_string(change.index) + suffix;
}

} // namespace

void Panel::StartRecord() {
    const auto start = Sim<int(ULVEX_SIM_CALL *)(size_t)>("ulvex_sim_record_start");
    recording_ = start != nullptr && Sim<void (*)()>("ulvex_sim_record_read") != nullptr &&
                 start(RECORD_CAPACITY) == 0;
}

// Follows the record so the scope knows every signal's value now, also of
// signals that have not changed for a long time.
void Panel::FollowRecord() {
    const auto read = Sim<size_t(ULVEX_SIM_CALL *)(uint64_t, ulvex_sim_change *, size_t)>(
        "ulvex_sim_record_read");
    const auto info =
        Sim<int(ULVEX_SIM_CALL *)(ulvex_sim_record_info *)>("ulvex_sim_record_get_info");
    ulvex_sim_record_info where{};
    if (!recording_ || info(&where) != 0) {
        return;
    }
    // Far behind: the newest entries hold the values that matter.
    if (where.next - followed_ > FOLLOW_LIMIT) {
        followed_ = where.next - FOLLOW_LIMIT;
    }
    std::array<ulvex_sim_change, 1024> batch{};
    for (;;) {
        const size_t got = read(followed_, batch.data(), batch.size());
        for (size_t i = 0; i < got; ++i) {
            values_[SignalName(batch.at(i))] = batch.at(i).value;
        }
        if (got == 0) {
            break;
        }
        followed_ = batch.at(got - 1).sequence + 1;
    }
}

Reply Panel::Scope(std::string_view target) {
    if (!recording_) {
        return ErrorReply(501, "unavailable", "this backplane keeps no record of value changes");
    }
    FollowRecord();
    const auto read = Sim<size_t(ULVEX_SIM_CALL *)(uint64_t, ulvex_sim_change *, size_t)>(
        "ulvex_sim_record_read");
    const auto seek = Sim<uint64_t(ULVEX_SIM_CALL *)(uint64_t)>("ulvex_sim_record_seek");
    const auto info =
        Sim<int(ULVEX_SIM_CALL *)(ulvex_sim_record_info *)>("ulvex_sim_record_get_info");
    const auto now = Sim<uint64_t(ULVEX_SIM_CALL *)()>("ulvex_sim_now")();
    uint64_t since = 0;
    uint64_t window = DEFAULT_WINDOW_US;
    const std::string sinceText = QueryValue(target, "since");
    const std::string windowText = QueryValue(target, "window_us");
    if ((!sinceText.empty() && !ParseUnsigned(sinceText, since)) ||
        (!windowText.empty() && (!ParseUnsigned(windowText, window) || window > MAX_WINDOW_US))) {
        return ErrorReply(400, "bad-request",
                          "since is a sequence number, window_us 0 to 60000000 microseconds");
    }
    ulvex_sim_record_info where{};
    info(&where);
    uint64_t from = std::max(since, seek(now > window ? now - window : 0));
    if (where.next > SCOPE_LIMIT) {
        from = std::max(from, where.next - SCOPE_LIMIT);
    }
    std::vector<ulvex_sim_change> changes(SCOPE_LIMIT);
    size_t count = 0;
    while (count < changes.size()) {
        const size_t got = read(from, changes.data() + count, changes.size() - count);
        if (got == 0) {
            break;
        }
        count += got;
        from = changes.at(count - 1).sequence + 1;
    }
    std::string json = "{\"time_us\":" + std::to_string(now) + ",\"next\":" +
                       std::to_string(count > 0 ? from : std::max(since, where.next)) +
                       ",\"dropped\":" + std::to_string(where.dropped) + ",\"values\":{";
    bool first = true;
    for (const auto &[name, value] : values_) {
        json += (first ? "" : ",") + JsonString(name) + ":" + std::to_string(value);
        first = false;
    }
    json += "},\"changes\":[";
    for (size_t i = 0; i < count; ++i) {
        const ulvex_sim_change &change = changes.at(i);
        json += (i == 0 ? "[" : ",[") + std::to_string(change.time) + "," +
                JsonString(SignalName(change)) + "," + std::to_string(change.value) + "]";
    }
    return {200, "application/json", json + "]}"};
}

Reply Panel::Handle(std::string_view method, std::string_view target, std::string_view body) {
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/api/state" && method == "GET") {
        return {200, "application/json", StateJson()};
    }
    if (path == "/api/live" && method == "GET") {
        return {200, "application/json", LiveJson()};
    }
    if (path == "/api/scope" && method == "GET") {
        return Scope(target);
    }
    if (path == "/api/run" && method == "POST") {
        return Run(body);
    }
    if (path == "/api/clock" && method == "POST") {
        return Clock(body);
    }
    if (path == "/api/state" || path == "/api/live" || path == "/api/scope" || path == "/api/run" ||
        path == "/api/clock") {
        return ErrorReply(
            405, "method",
            "this path takes " +
                std::string{path == "/api/run" || path == "/api/clock" ? "POST" : "GET"});
    }
    return ErrorReply(404, "not-found", "no such API path: " + Printable(path));
}

} // namespace kovctl::serve
