// The result of one command, typed: named fields with their text and their
// value, warnings, the export's status, or the error that kept it from
// running, and its exit code. The text and JSON printers and the panel all
// read a Result; a handler fills one through a Report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kov_helpers.h"
#include "results/json.h"
#include "table/command.h"

namespace kovctl {

// The version of the results' fields as docs/kovctl-results.md gives them.
inline constexpr int RESULTS_SCHEMA = 1;

// Fixed point with up to six decimals, trailing zeros dropped.
std::string Decimal(double value);
std::string Hex(uint64_t value, int digits);

struct Field {
    std::string label; // the text line's label; empty: JSON only
    std::string key;   // the JSON and CSV name; empty: text only
    std::string text;  // what a reader sees after "label: "
    Json value;
};

class Result {
  public:
    std::string command; // "pwm duty"
    std::string calls;   // the functions the command calls, by its row
    std::vector<Field> fields;
    std::vector<std::string> warnings;
    bool hasStatus = false;
    int32_t status = 0;
    kov_status_text statusText{};
    // A failing status as standard error says it: the operand refused, its
    // value and what the driver takes, where the row knows them.
    std::string failure;
    // Set when the command did not run: "usage", "unavailable", "session".
    std::string error;
    std::string message;
    std::string usage; // the operands, shown with a usage error
    int exitCode = EXIT_OK;

    // The object --json prints.
    Json ToJson() const;
    // The lines the text form prints on standard output.
    void PrintText(std::ostream &out) const;
};

class Report {
  public:
    Report(Context &context, const Command &command);
    // values: the operands the command was given, named in a failure.
    Report(Context &context, const Command &command, const Values &values);

    // A field without a label is left out of the text, one without a key out
    // of the JSON.
    void Add(std::string_view label, std::string_view key, std::string text, Json value);
    void Number(std::string_view label, std::string_view key, int64_t value,
                std::string_view unit = {});
    void Real(std::string_view label, std::string_view key, double value,
              std::string_view unit = {});
    void Text(std::string_view label, std::string_view key, std::string_view value);
    // The export's answer, with its name and meaning; a failing one makes the
    // exit code EXIT_FAILED_STATUS.
    void Status(int32_t status);
    void Status(int32_t status, const kov_status_text &text);
    // Something the call did that is likely not what was meant. It changes
    // neither the call nor the exit code: it goes to standard error, and
    // into the JSON object's "warnings".
    void Warn(std::string message);

    // The failing status is a write that failed (a file of the simulator's):
    // EXIT_OUTPUT_FAILED instead of EXIT_FAILED_STATUS.
    void WriteFailed() { writeFailed_ = true; }

    // Prints the result (or keeps it, for the panel); returns the exit code.
    int Finish();

  private:
    Context &context_;
    const Command &command_;
    const Values *values_ = nullptr;
    bool writeFailed_ = false;
    Result result_;
};

// object with the script's line number, when it comes from a script: after
// "command", or first where there is none.
Json Located(const Context &context, const Json &object);

// Prints or keeps a result the command's handler did not make: one of
// a command that did not run.
int Deliver(Context &context, Result result);

// Prints the message and the command's usage; nothing was called.
int UsageError(Context &context, const Command &command, const std::string &message);
// The simulator lacks what the command needs.
int Unavailable(Context &context, const Command &command, const std::string &message);

} // namespace kovctl
