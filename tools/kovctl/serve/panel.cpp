#include "serve/panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <utility>

#include "commands/groups.h"
#include "commands/interrupt.h"
#include "commands/owner_queue.h"
#include "commands/scan.h"
#include "commands/sim_library.h"
#include "commands/sim_state.h"
#include "frontends/dispatch.h"
#include "kov_Ostrin.h"
#include "kov_Varnel.h"
#include "results/json.h"
#include "results/output.h"
#include "serve/access.h"
#include "serve/command_policy.h"
#include "ulvex_sim.h"

namespace kovctl::serve {

namespace {

constexpr int CHANNEL_COUNT = KOV_VARNEL_CHANNEL_COUNT;
constexpr int AXIS_COUNT = KOV_OSTRIN_AXIS_COUNT;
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
// Steps and pulses waiting for the clock; more are refused.
constexpr size_t MAX_JOBS = 16;
// The first call of the simulator's advance after a change covers this
// much virtual time: a layout may cost more per microsecond than the last.
constexpr uint64_t FIRST_CHUNK_US = 100;
constexpr uint64_t MAX_CHUNK_US = uint64_t{1} << 32U;
// The running clock owes at most this much real time; beyond it the time
// is dropped, and the clock has fallen behind.
constexpr double MAX_OWED_REAL_US = 100'000.0;
constexpr auto MEASURE_PERIOD = std::chrono::seconds(1);
// Of a command kept for the page's card: as much as the card shows.
constexpr size_t REMEMBERED_COMMAND = 256;
// sim trigger's level operand, as its row's choices have it.
constexpr int32_t PULSE_LEVEL = 2;

bool ParseUnsigned(const std::string &text, uint64_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// A request body: a JSON object, nested at most MAX_JSON_DEPTH deep.
bool ParseObject(std::string_view body, Json &tree, std::string &error) {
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
    tree = Json::parse(body, nullptr, false);
    if (!tree.is_object()) {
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

    Field(const Json &tree, const char *key) {
        const auto found = tree.find(key);
        if (found == tree.end()) {
            return;
        }
        if constexpr (std::is_same_v<T, bool>) {
            good = found->is_boolean();
        } else if constexpr (std::is_unsigned_v<T>) {
            good = found->is_number_unsigned();
        } else {
            good = found->is_number();
        }
        if (good) {
            value = found->template get<T>();
        }
    }
};

std::string Join(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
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
    return {status, "application/json", JsonText({{"error", error}, {"message", message}})};
}

Panel::Panel(PanelSettings settings)
    : settings_(std::move(settings)), chunkUs_(FIRST_CHUNK_US), ownerQueue_(OpenOwnerQueue()),
      actionQueue_(OpenOwnerQueue()), measureStart_(std::chrono::steady_clock::now()) {
    Scan();
    if (settings_.simulated) {
        StartRecord();
    }
}

Panel::~Panel() {
    CloseOwnerQueue(actionQueue_);
    CloseOwnerQueue(ownerQueue_);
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

Json Panel::SlotsJson() {
    Json slots = Json::array();
    for (const SlotScan &slot : scan_.slots) {
        Json entry{{"slot", slot.slot}, {"module", SlotModuleKey(slot.module)}};
        if (slot.firmware >= 0) {
            entry["firmware"] = slot.firmware;
        }
        if (recording_ && slot.module != SlotModule::NONE) {
            entry["signals"] = ScopeSignals(slot);
        }
        slots.push_back(std::move(entry));
    }
    return slots;
}

// What the page may offer: every command the table offers to the panel,
// with its usage and whether it changes anything.
Json Panel::CommandsJson() const {
    Json commands = Json::array();
    for (const Group &group : settings_.catalog->groups) {
        for (const Command &command : group.commands) {
            if (command.panel != PanelOffer::OFFERED) {
                continue;
            }
            commands.push_back({{"command", FullName(command)},
                                {"operands", OperandsUsage(command)},
                                {"summary", command.summary},
                                {"changes", command.kind == Kind::CHANGES ||
                                                command.kind == Kind::CHANGES_LAYOUT}});
        }
    }
    return commands;
}

// The modules' facts the page builds its cards from, as the drivers'
// headers and the command table state them.
Json Panel::FactsJson() const {
    Json modes = Json::array();
    for (const NamedValue &mode : EncoderModeNames()) {
        const char *label = kov_encoder_mode_name(mode.value);
        modes.push_back(
            {{"mode", mode.value}, {"name", mode.name}, {"label", label == nullptr ? "" : label}});
    }
    return {{"pwm_channels", CHANNEL_COUNT},
            {"pwm_inputs", KOV_VARNEL_INPUT_COUNT},
            {"encoder_axes", AXIS_COUNT},
            {"encoder_modes", std::move(modes)}};
}

std::string Panel::StateJson() {
    Json state{{"simulated", settings_.simulated},
               {"read_only", settings_.readOnly},
               {"remote", settings_.remote},
               {"notes", settings_.notes},
               {"commands", CommandsJson()},
               {"facts", FactsJson()},
               {"slots", SlotsJson()},
               {"slot_limit", {{"at_least", scan_.limitAtLeast}, {"below", scan_.limitBelow}}}};
    Json pwm = Json::array();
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
        pwm.push_back({{"slot", slot.slot},
                       {"sync", syncStatus == KOV_VARNEL_OK ? Json(sync) : Json()},
                       {"trigger", trigger}});
    }
    state["pwm"] = std::move(pwm);
    Json enc = Json::array();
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
        enc.push_back({{"slot", slot.slot}, {"mode", modes}, {"xor", xors}});
    }
    state["enc"] = std::move(enc);
    Json last = Json::array();
    for (const auto &[card, result] : last_) {
        last.push_back(result);
    }
    state["last"] = std::move(last);
    state["clock"] = ClockJson();
    return JsonText(state);
}

// The clock's settings, what it achieved over the last second (below the
// speed when the simulation cannot keep up) and the steps still to make.
Json Panel::ClockJson() const {
    if (!settings_.simulated) {
        return Json();
    }
    const auto now = KOVCTL_SIM(ulvex_sim_now);
    const uint64_t at = now != nullptr ? now() : 0;
    const uint64_t pending = std::accumulate(
        jobs_.begin(), jobs_.end(), uint64_t{0}, [at](uint64_t sum, const Job &job) {
            if (!job.startedAt) {
                return sum + job.widthUs;
            }
            const uint64_t made = at - *job.startedAt;
            return sum + (made < job.widthUs ? job.widthUs - made : 0);
        });
    return {{"running", running_},
            {"speed", speed_},
            {"achieved_speed", std::round(achieved_ * 1000.0) / 1000.0},
            {"behind", running_ && behind_},
            {"pending_us", pending}};
}

std::string Panel::LiveJson() {
    const auto now = settings_.simulated ? KOVCTL_SIM(ulvex_sim_now) : nullptr;
    Json live{{"time_us", now != nullptr ? Json(now()) : Json()}, {"clock", ClockJson()}};
    const auto output = settings_.simulated ? KOVCTL_SIM(ulvex_sim_pwm_output) : nullptr;
    Json pwm = Json::array();
    for (const Slot &slot : slots_) {
        if (slot.kind != Slot::PWM) {
            continue;
        }
        int32_t value = 0;
        std::array<int32_t, CHANNEL_COUNT> inputs{};
        const int16_t status = kov_Varnel_GetDI(slot.slot, &value, inputs.data());
        Json entry{{"slot", slot.slot},
                   {"status", status},
                   {"di", status == KOV_VARNEL_OK ? Json(inputs) : Json()}};
        if (output != nullptr) {
            std::array<int32_t, CHANNEL_COUNT> levels{};
            for (size_t channel = 0; channel < CHANNEL_COUNT; ++channel) {
                levels.at(channel) = output(slot.slot, static_cast<int32_t>(channel));
            }
            entry["out"] = levels;
        }
        pwm.push_back(std::move(entry));
    }
    live["pwm"] = std::move(pwm);
    Json enc = Json::array();
    for (const Slot &slot : slots_) {
        if (slot.kind != Slot::ENCODER) {
            continue;
        }
        Json axes = Json::array();
        std::array<Axis, AXIS_COUNT> &tracked = axes_[slot.slot];
        for (size_t axis = 0; axis < AXIS_COUNT; ++axis) {
            const auto number = static_cast<int32_t>(axis);
            uint32_t count = 0;
            const int32_t status = kov_Ostrin_Read32BitEncoder(slot.slot, number, &count);
            std::array<int32_t, 3> lines{};
            const int32_t lineStatus =
                kov_Ostrin_GetLineStatus(slot.slot, number, &lines[0], &lines[1], &lines[2]);
            Json entry{{"status", status}};
            if (status == KOV_OSTRIN_OK) {
                Axis &one = tracked.at(axis);
                if (!one.started) {
                    kov_tracker_start(&one.tracker, count);
                    one.started = true;
                }
                entry["count"] = count;
                entry["signed_count"] = static_cast<int32_t>(count);
                entry["position"] = kov_tracker_update(&one.tracker, count);
            }
            if (lineStatus == KOV_OSTRIN_OK) {
                entry["lines"] = lines;
            }
            axes.push_back(std::move(entry));
        }
        enc.push_back({{"slot", slot.slot}, {"axes", std::move(axes)}});
    }
    live["enc"] = std::move(enc);
    return JsonText(live);
}

void Panel::Tick(uint64_t elapsedMicroseconds) {
    if (!settings_.simulated) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + CLOCK_SLICE;
    uint64_t advanced = 0;
    bool dropped = false;
    if (!jobs_.empty()) {
        // A step or pulse is the clock's only move until it is made, so
        // that a pulse lasts what it was asked to.
        carry_ = 0.0;
        RunJobs();
        jobsRan_ = true;
    } else if (running_) {
        // The real time the jobs took was theirs: the running clock goes
        // on from their end.
        if (jobsRan_) {
            elapsedMicroseconds = 0;
            jobsRan_ = false;
        }
        carry_ += static_cast<double>(elapsedMicroseconds) * speed_;
        if (carry_ > MAX_OWED_REAL_US * speed_) {
            carry_ = MAX_OWED_REAL_US * speed_;
            dropped = true;
        }
        const double whole = std::floor(carry_);
        if (whole >= 1.0) {
            advanced = AdvanceWithin(static_cast<uint64_t>(whole), deadline);
            carry_ -= static_cast<double>(advanced);
        }
    }
    Measure(advanced, dropped);
    FollowRecord();
}

void Panel::AddJob(uint64_t widthUs, std::function<Reply()> run, const Answer &answer) {
    jobs_.push_back({widthUs, std::nullopt, std::move(run), answer});
    // The owner runs them one at a time, in the order queued: each its
    // turn's first job.
    PushToOwnerQueue(ownerQueue_, [this] { RunFirstJob(); });
}

void Panel::RunJobs() {
    // A job's slices answer other requests, which may queue more: those
    // run here, after it, never inside it.
    if (ownerQueue_ != 0 || runningJobs_) {
        return;
    }
    runningJobs_ = true;
    while (!jobs_.empty() && !Interrupted()) {
        RunFirstJob();
    }
    runningJobs_ = false;
}

void Panel::RunFirstJob() {
    if (jobs_.empty()) {
        return;
    }
    const auto now = KOVCTL_SIM(ulvex_sim_now);
    Job &job = jobs_.front();
    const uint64_t before = now();
    job.startedAt = before;
    const Reply reply = job.run();
    const uint64_t made = now() - before;
    const Answer answer = std::move(job.answer);
    jobs_.pop_front();
    chunkUs_ = FIRST_CHUNK_US;
    Measure(made, false);
    answer(reply);
}

// Calls the simulator's advance in chunks that each take a small part of
// the slice: the chunk doubles while calls are quick and halves while they
// are slow, and starts small again after every change (commands change
// what a microsecond costs).
uint64_t Panel::AdvanceWithin(uint64_t microseconds,
                              std::chrono::steady_clock::time_point deadline) {
    const auto advance = KOVCTL_SIM(ulvex_sim_advance);
    uint64_t made = 0;
    while (advance != nullptr && made < microseconds && !Interrupted()) {
        const auto began = std::chrono::steady_clock::now();
        if (began >= deadline) {
            break;
        }
        const uint64_t chunk = std::min(chunkUs_, microseconds - made);
        advance(chunk);
        made += chunk;
        const auto took = std::chrono::steady_clock::now() - began;
        if (took < CLOCK_SLICE / 8) {
            if (chunk == chunkUs_ && chunkUs_ < MAX_CHUNK_US) {
                chunkUs_ *= 2;
            }
        } else if (took > CLOCK_SLICE / 2 && chunkUs_ > 1) {
            chunkUs_ /= 2;
        }
    }
    return made;
}

void Panel::Measure(uint64_t advanced, bool dropped) {
    const auto now = std::chrono::steady_clock::now();
    measureAdvanced_ += advanced;
    measureDropped_ = measureDropped_ || dropped;
    const auto span = now - measureStart_;
    if (span < MEASURE_PERIOD) {
        return;
    }
    achieved_ = static_cast<double>(measureAdvanced_) /
                std::chrono::duration<double, std::micro>(span).count();
    behind_ = measureDropped_;
    measureStart_ = now;
    measureAdvanced_ = 0;
    measureDropped_ = false;
}

// The page's cards show the last answer per channel or axis; a counter the
// module reset starts the position tracker again.
// The card is the module's (pwm SLOT, enc SLOT) or its channel's or axis's
// (pwm SLOT CHANNEL, enc SLOT AXIS), as the row's operands name them.
void Panel::Remember(const Command &command, const Values &values, const std::string &line,
                     const Json &result) {
    const std::span<const Operand> operands = command.operands;
    if ((command.group != "pwm" && command.group != "enc") || operands.empty() ||
        operands[0].what != "slot") {
        return;
    }
    const int32_t slot = values.Int(0);
    const bool perPart =
        operands.size() > 1 && (operands[1].what == "channel" || operands[1].what == "axis");
    Json card{{"group", command.group}, {"slot", slot}};
    if (perPart) {
        card[std::string{operands[1].what}] = values.Int(1);
    }
    card["command"] = line.substr(0, REMEMBERED_COMMAND);
    card["result"] = result;
    last_[{std::string{command.group}, slot, perPart ? values.Int(1) : -1}] = std::move(card);
    const auto found = axes_.find(slot);
    if (command.group != "enc" || found == axes_.end()) {
        return;
    }
    for (size_t axis = 0; axis < AXIS_COUNT; ++axis) {
        if (!perPart || values.Int(1) == static_cast<int32_t>(axis)) {
            found->second.at(axis).started = false;
        }
    }
}

namespace {

struct Outcome {
    int exitCode;
    Json answer;
    std::string messages;
};

// One row of the table on its operand words, as a script line of this
// process (no script, no serve): its result, not text; what it writes
// besides (an output file's failure) is its messages.
Outcome RunOne(const Catalog &catalog, const Command &row, const std::vector<std::string> &operands,
               Values &values) {
    std::ostringstream out;
    std::ostringstream messages;
    Result result;
    result.command = FullName(row);
    Context context;
    context.catalog = &catalog;
    context.json = true;
    context.inScript = true;
    context.out = &out;
    context.err = &messages;
    context.keep = &result;
    const int exitCode = RunRow(context, row, operands, values);
    return {exitCode, result.ToJson(), messages.str()};
}

Reply CommandReply(const std::vector<std::string> &words, const Outcome &outcome) {
    unsigned status = 200;
    if (outcome.exitCode == EXIT_USAGE) {
        status = 400;
    } else if (outcome.exitCode == EXIT_UNAVAILABLE) {
        status = 501;
    } else if (outcome.exitCode == EXIT_OUTPUT_FAILED) {
        status = 500;
    }
    return {status, "application/json",
            JsonText({{"command", Join(words)},
                      {"exit_code", outcome.exitCode},
                      {"result", outcome.answer},
                      {"messages", outcome.messages}})};
}

// A change is on disk before its answer goes out, as after a client's
// command in a session's owner; a failed save is a failed write.
void SaveChange(Outcome &outcome) {
    std::string why;
    if (SaveChangeNow(why)) {
        return;
    }
    outcome.messages += why + "\n";
    if (outcome.exitCode == EXIT_OK) {
        outcome.exitCode = EXIT_OUTPUT_FAILED;
    }
}

// A row of the table whether the panel offers it or not (sim advance,
// which makes its steps).
const Command &RowOf(const Catalog &catalog, std::string_view group, std::string_view name) {
    const auto rows = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                   [group](const Group &each) { return each.name == group; });
    if (rows == catalog.groups.end()) {
        std::abort(); // the table always has it
    }
    const auto row = std::find_if(rows->commands.begin(), rows->commands.end(),
                                  [name](const Command &each) { return each.name == name; });
    if (row == rows->commands.end()) {
        std::abort();
    }
    return *row;
}

Reply Busy() {
    return ErrorReply(
        503, "busy",
        std::to_string(MAX_JOBS) +
            " steps or pulses are waiting for the clock; try again when they are made");
}

} // namespace

std::optional<Reply> Panel::Run(std::string_view body, const Answer &answer) {
    if (actionQueue_ == 0) {
        return RunAction(body, answer);
    }
    PushToOwnerQueue(actionQueue_, [this, text = std::string{body}, answer] {
        if (const std::optional<Reply> reply = RunAction(text, answer)) {
            answer(*reply);
        }
    });
    return std::nullopt;
}

std::optional<Reply> Panel::RunAction(std::string_view body, const Answer &answer) {
    Json tree;
    std::string error;
    if (!ParseObject(body, tree, error)) {
        return ErrorReply(400, "bad-request", error);
    }
    std::vector<std::string> words;
    const auto command = tree.find("command");
    if (command == tree.end()) {
        return ErrorReply(400, "bad-request", "the body needs \"command\": a kovctl command line");
    }
    if (command->is_string()) {
        words = SplitWords(command->get_ref<const std::string &>());
    } else if (command->is_array() &&
               std::all_of(command->begin(), command->end(),
                           [](const Json &item) { return item.is_string(); })) {
        std::transform(command->begin(), command->end(), std::back_inserter(words),
                       [](const Json &item) { return item.get<std::string>(); });
    } else {
        return ErrorReply(400, "bad-request",
                          "\"command\" must be a string or an array of strings");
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
    const Command &row = *OfferedCommand(catalog, words);
    if (kind == CommandKind::CHANGE) {
        chunkUs_ = FIRST_CHUNK_US;
    }
    if (FullName(row) == "sim trigger") {
        if (std::optional<Reply> reply = Pulse(row, words, answer); !reply || reply->status != 0) {
            return reply;
        }
    }
    Values values;
    Outcome outcome =
        RunOne(catalog, row, std::vector<std::string>(words.begin() + 2, words.end()), values);
    if (kind == CommandKind::CHANGE && outcome.exitCode != EXIT_USAGE) {
        Remember(row, values, Join(words), outcome.answer);
        if (row.kind == Kind::CHANGES_LAYOUT) {
            Scan();
        }
    }
    if (kind == CommandKind::CHANGE) {
        SaveChange(outcome);
    }
    return CommandReply(words, outcome);
}

// sim trigger SLOT pulse [WIDTH]: made as a step is, by the row itself
// (the trigger rises, the clock moves on by the width in slices, the
// trigger falls); the answer is the one kovctl gives. Status 0: not a
// pulse, or operands the row judges at once.
std::optional<Reply> Panel::Pulse(const Command &row, const std::vector<std::string> &words,
                                  const Answer &answer) {
    const std::vector<std::string> operands(words.begin() + 2, words.end());
    Values values;
    std::string error;
    if (!ParseOperands(row, operands, values, error) || values.Int(1) != PULSE_LEVEL) {
        return Reply{0, {}, {}};
    }
    if (jobs_.size() >= MAX_JOBS) {
        return Busy();
    }
    const uint64_t width = values.Has(2) ? values.Uint64(2) : 1;
    const Catalog &catalog = *settings_.catalog;
    AddJob(
        width,
        [&catalog, &row, words, operands] {
            Values none;
            Outcome made = RunOne(catalog, row, operands, none);
            SaveChange(made);
            return CommandReply(words, made);
        },
        answer);
    return std::nullopt;
}

std::optional<Reply> Panel::Clock(std::string_view body, const Answer &answer) {
    if (!settings_.simulated) {
        return ErrorReply(501, "unavailable",
                          "no simulated backplane: the clock is the modules' own");
    }
    if (settings_.readOnly) {
        return ErrorReply(403, "read-only", "the panel serves read-only: the clock stays as it is");
    }
    Json tree;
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
    if (step.value && *step.value > 0 && jobs_.size() >= MAX_JOBS) {
        return Busy();
    }
    if (speed.value || running.value) {
        measureStart_ = std::chrono::steady_clock::now();
        measureAdvanced_ = 0;
        measureDropped_ = false;
        behind_ = false;
        achieved_ = 0.0;
    }
    if (speed.value) {
        speed_ = *speed.value;
    }
    if (running.value) {
        running_ = *running.value;
        carry_ = 0.0;
    }
    chunkUs_ = FIRST_CHUNK_US;
    if (step.value && *step.value > 0) {
        const Command &advance = RowOf(*settings_.catalog, "sim", "advance");
        AddJob(
            *step.value,
            [this, &advance, width = *step.value] {
                Values none;
                RunOne(*settings_.catalog, advance, {std::to_string(width)}, none);
                FollowRecord();
                return Reply{200, "application/json", StateJson()};
            },
            answer);
        return std::nullopt;
    }
    return Reply{200, "application/json", StateJson()};
}

// The names the simulator gives its signals (slot2_pwm.out0), asked once
// for each it knows.
std::string Panel::SignalName(int32_t slot, int32_t signal, int32_t index) {
    const std::array<int32_t, 3> key{slot, signal, index};
    if (const auto known = signalNames_.find(key); known != signalNames_.end()) {
        return known->second;
    }
    std::array<char, 64> buffer{};
    const auto named = KOVCTL_SIM(ulvex_sim_signal_name);
    if (named == nullptr || named(slot, signal, index, buffer.data(), buffer.size()) <= 0) {
        return "slot" + std::to_string(slot) + ".signal" + std::to_string(signal) + "_" +
               std::to_string(index);
    }
    return signalNames_[key] = buffer.data();
}

// The outputs, the trigger and the inputs of a PWM module, the counters of
// an encoder module: what the scope offers.
Json Panel::ScopeSignals(const SlotScan &slot) {
    Json names = Json::array();
    const auto add = [&](int32_t signal, int32_t count) {
        for (int32_t index = 0; index < count; ++index) {
            names.push_back(SignalName(slot.slot, signal, index));
        }
    };
    if (slot.module == SlotModule::PWM) {
        add(ULVEX_SIM_SIGNAL_PWM_OUTPUT, CHANNEL_COUNT);
        add(ULVEX_SIM_SIGNAL_PWM_TRIGGER, 1);
        add(ULVEX_SIM_SIGNAL_PWM_INPUT, KOV_VARNEL_INPUT_COUNT);
    } else if (slot.module == SlotModule::ENCODER) {
        add(ULVEX_SIM_SIGNAL_ENCODER_COUNT, AXIS_COUNT);
    }
    return names;
}

void Panel::StartRecord() {
    const auto start = KOVCTL_SIM(ulvex_sim_record_start);
    recording_ = start != nullptr && KOVCTL_SIM(ulvex_sim_record_read) != nullptr &&
                 start(RECORD_CAPACITY) == 0;
}

// Follows the record so the scope knows every signal's value now, also of
// signals that have not changed for a long time.
void Panel::FollowRecord() {
    const auto read = KOVCTL_SIM(ulvex_sim_record_read);
    const auto info = KOVCTL_SIM(ulvex_sim_record_get_info);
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
            const ulvex_sim_change &change = batch.at(i);
            values_[SignalName(change.slot, change.signal, change.index)] = change.value;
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
    const auto read = KOVCTL_SIM(ulvex_sim_record_read);
    const auto seek = KOVCTL_SIM(ulvex_sim_record_seek);
    const auto info = KOVCTL_SIM(ulvex_sim_record_get_info);
    const auto now = KOVCTL_SIM(ulvex_sim_now)();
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
    Json values = Json::object();
    for (const auto &[name, value] : values_) {
        values[name] = value;
    }
    Json list = Json::array();
    for (size_t i = 0; i < count; ++i) {
        const ulvex_sim_change &change = changes.at(i);
        list.push_back(
            {change.time, SignalName(change.slot, change.signal, change.index), change.value});
    }
    return {200, "application/json",
            JsonText({{"time_us", now},
                      {"next", count > 0 ? from : std::max(since, where.next)},
                      {"dropped", where.dropped},
                      {"values", std::move(values)},
                      {"changes", std::move(list)}})};
}

void Panel::Handle(std::string_view method, std::string_view target, std::string_view body,
                   const Answer &answer) {
    if (const std::optional<Reply> reply = Route(method, target, body, answer)) {
        answer(*reply);
    }
}

std::optional<Reply> Panel::Route(std::string_view method, std::string_view target,
                                  std::string_view body, const Answer &answer) {
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/api/state" && method == "GET") {
        return Reply{200, "application/json", StateJson()};
    }
    if (path == "/api/live" && method == "GET") {
        return Reply{200, "application/json", LiveJson()};
    }
    if (path == "/api/scope" && method == "GET") {
        return Scope(target);
    }
    if (path == "/api/run" && method == "POST") {
        return Run(body, answer);
    }
    if (path == "/api/clock" && method == "POST") {
        return Clock(body, answer);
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
