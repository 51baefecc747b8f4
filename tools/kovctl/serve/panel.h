// What the panel's JSON API answers: the backplane as the drivers see it,
// the live values, the actions (each one a kovctl command run in this
// process, so it makes the same driver calls with the same warnings) and,
// on the simulated backplane, its clock and the record of value changes.
// All of it runs on the server's one thread, so calls never overlap.
#pragma once

#include <array>
#include <cstdint>
#include <map>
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

    // One API request; method is "GET" or "POST", body the request's JSON.
    Reply Handle(std::string_view method, std::string_view target, std::string_view body);
    // The live values as one JSON object (the push channel sends these).
    std::string LiveJson();
    // Moves the simulated clock on by elapsed real microseconds times the
    // chosen speed while it runs.
    void Tick(uint64_t elapsedMicroseconds);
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
    Reply Run(std::string_view body);
    Reply Clock(std::string_view body);
    Reply Scope(std::string_view target);
    std::string SignalName(int32_t slot, int32_t signal, int32_t index);
    // The signals a slot's module offers the scope, by their names.
    Json ScopeSignals(const SlotScan &slot);
    void StartRecord();
    void FollowRecord();
    void Remember(const Command &command, const Values &values, const std::string &line,
                  const Json &result);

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
    double carry_ = 0.0; // microseconds not yet advanced
};

} // namespace kovctl::serve
