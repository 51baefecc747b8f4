// What the panel's JSON API answers: the backplane as the drivers see it,
// the live values, the actions (each one a kovctl command run in this
// process, so it makes the same driver calls with the same warnings) and,
// on the simulated backplane, its clock and the record of value changes.
// All of it runs on the server's one thread, so calls never overlap.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/scan.h"
#include "kov_helpers.h"
#include "results/json.h"
#include "table/command.h"

namespace kovctl::serve {

struct Reply {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
};

// Where the answer to a request goes: at once for most, once the clock has
// moved for a step of the clock or a trigger pulse.
using Answer = std::function<void(const Reply &)>;

// A refusal as the API gives it: {"error": ..., "message": ...}.
Reply ErrorReply(unsigned status, std::string_view error, std::string_view message);

struct PanelSettings {
    bool readOnly = false;
    bool simulated = false;
    // Remote serving, and the notes the page shows at its top.
    bool remote = false;
    std::vector<std::string> notes;
    // The commands it offers, and how it runs them.
    const Catalog *catalog = nullptr;
};

class Panel {
  public:
    explicit Panel(PanelSettings settings);
    ~Panel();
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    // One API request; method is "GET" or "POST", body the request's JSON.
    // answer is called once, perhaps from a later Tick.
    void Handle(std::string_view method, std::string_view target, std::string_view body,
                const Answer &answer);
    // The live values as one JSON object (the push channel sends these).
    std::string LiveJson();
    // Outside an owner: makes the pending steps and pulses, one after the
    // other (inside one its queue does, see AddJob). Each is made as the
    // command table's row makes it (sim advance, sim trigger SLOT pulse):
    // in slices, between which the server answers other requests (and an
    // owner its other clients). Without any it moves the running clock on by
    // elapsed real microseconds times the chosen speed, in at most
    // CLOCK_SLICE of wall time: where the simulation cannot keep up, the
    // clock falls behind real time rather than hold the server.
    void Tick(uint64_t elapsedMicroseconds);
    static constexpr std::chrono::milliseconds CLOCK_SLICE{10};
    const PanelSettings &Settings() const { return settings_; }

  private:
    struct Slot {
        int32_t slot;
        enum Kind { EMPTY, PWM, ENCODER, BEYOND_LIMIT } kind;
        int32_t firmware;
    };
    struct Axis {
        kov_position_tracker tracker{};
        bool started = false;
    };

    void Scan();
    std::string StateJson();
    Json SlotsJson();
    Json CommandsJson() const;
    Json FactsJson() const;
    // A reply now, or none when answer is called later.
    std::optional<Reply> Route(std::string_view method, std::string_view target,
                               std::string_view body, const Answer &answer);
    // In a session's owner an action waits its turn in the owner's queue
    // of commands, as a client's command does; else it runs now.
    std::optional<Reply> Run(std::string_view body, const Answer &answer);
    std::optional<Reply> RunAction(std::string_view body, const Answer &answer);
    std::optional<Reply> Clock(std::string_view body, const Answer &answer);
    std::optional<Reply> Pulse(const Command &row, const std::vector<std::string> &words,
                               const Answer &answer);
    // Queues a step or pulse: in a session's owner, in its queue of
    // commands; else it runs from the next Tick.
    void AddJob(uint64_t widthUs, std::function<Reply()> run, const Answer &answer);
    // Runs the pending steps and pulses of a panel outside an owner.
    void RunJobs();
    void RunFirstJob();
    // Advances by up to microseconds before deadline; what it advanced.
    uint64_t AdvanceWithin(uint64_t microseconds, std::chrono::steady_clock::time_point deadline);
    void Measure(uint64_t advanced, bool dropped);
    Json ClockJson() const;
    Reply Scope(std::string_view target);
    std::string SignalName(int32_t slot, int32_t signal, int32_t index);
    // The signals a slot's module offers the scope, by their names.
    Json ScopeSignals(const SlotScan &slot);
    void StartRecord();
    void FollowRecord();
    void Remember(const Command &command, const Values &values, const std::string &line,
                  const Json &result);

    // Virtual time that a request asked for: made by run, one job at a
    // time in the order they came, the answer sent when it is made.
    struct Job {
        uint64_t widthUs;
        std::optional<uint64_t> startedAt; // the clock when it began
        std::function<Reply()> run;
        Answer answer;
    };

    PanelSettings settings_;
    BackplaneScan scan_;
    std::vector<Slot> slots_;
    std::map<int32_t, std::array<Axis, 3>> axes_;
    // The last result of a changing command per module, channel or axis
    // (group, slot, channel or axis or -1), for the page's cards.
    std::map<std::tuple<std::string, int32_t, int32_t>, Json> last_;
    bool recording_ = false;
    uint64_t followed_ = 0; // the next record entry to follow
    std::map<std::string, uint32_t> values_;
    std::map<std::array<int32_t, 3>, std::string> signalNames_;
    bool running_ = true;
    double speed_ = 1.0;
    double carry_ = 0.0;   // microseconds not yet advanced
    std::deque<Job> jobs_; // the first is the one being made, once started
    // Virtual microseconds per call of the simulator's advance, fitted to
    // what the layout costs; small again after every change.
    uint64_t chunkUs_;
    uint64_t ownerQueue_; // 0: no owner, the jobs run from Tick
    // The actions' own: they run in a job's pauses, as between clients.
    uint64_t actionQueue_;
    // The speed the clock achieved over the last measure of real time.
    std::chrono::steady_clock::time_point measureStart_;
    uint64_t measureAdvanced_ = 0;
    bool measureDropped_ = false;
    double achieved_ = 1.0;
    bool behind_ = false;
    bool runningJobs_ = false;
    bool jobsRan_ = false; // since the running clock last moved
};

} // namespace kovctl::serve
