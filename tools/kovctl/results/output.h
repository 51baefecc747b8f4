// The result of one command, printed as text lines or as one JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"
#include "kov_helpers.h"

namespace kovctl {

std::string JsonString(std::string_view text);
// Fixed point with up to six decimals, trailing zeros dropped.
std::string Decimal(double value);
std::string Hex(uint64_t value, int digits);
// Prints the message and the command's usage; nothing was called.
int UsageError(Context &context, const Command &command, const std::string &message);
// The simulator lacks what the command needs.
int Unavailable(Context &context, const Command &command, const std::string &message);

class Report {
  public:
    Report(Context &context, const Command &command);

    // text is what a reader sees after "label: ", json the value's JSON literal.
    // A field without a label is left out of the text, one without a key out
    // of the JSON.
    void Add(std::string_view label, std::string_view key, std::string text, std::string json);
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

    // Prints the report; returns the exit code.
    int Finish();

  private:
    struct Field {
        std::string label;
        std::string key;
        std::string text;
        std::string json;
    };

    Context &context_;
    const Command &command_;
    std::vector<Field> fields_;
    std::vector<std::string> warnings_;
    bool hasStatus_ = false;
    int32_t status_ = 0;
    kov_status_text statusText_{};
};

} // namespace kovctl
