// The words of one command line, taken one at a time from left to right,
// as ParseOperands reads them by a row of the table. The first bad word is
// remembered and every later call returns 0, so all is read and Done() asked
// once before anything is called.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"
#include "table/units.h"

namespace kovctl {

class Args {
  public:
    explicit Args(std::vector<std::string> tokens);

    // Numbers by the grammar of numbers.h, each within its range.
    int64_t Whole(std::string_view what, int64_t min, int64_t max);
    int32_t Int(std::string_view what);
    uint32_t Uint(std::string_view what);
    uint64_t Uint64(std::string_view what, uint64_t max = UINT64_MAX);
    float Float(std::string_view what);
    // One of names, or with allowNumber any 32-bit integer.
    int32_t Choice(std::string_view what, std::span<const NamedValue> names, bool allowNumber);
    std::string Text(std::string_view what);
    bool HasMore() const { return next_ < tokens_.size(); }
    // The next word without prefix (in either case) when a digit follows it.
    void DropPrefix(std::string_view prefix);

    // "--name VALUE" anywhere among the operands, taken out of them, VALUE a
    // whole number from min to max; fallback when absent.
    uint64_t Option(std::string_view name, uint64_t fallback, uint64_t min, uint64_t max);
    // "--name" anywhere among the operands, taken out of them.
    bool Flag(std::string_view name);
    // "--name WORD" anywhere among the operands, taken out of them; empty
    // when absent.
    std::string TextOption(std::string_view name);

    // A number with a unit (units.h) converted exactly into unit, or a plain
    // number in unit itself, as the forms without a unit take it.
    uint32_t Uint(std::string_view what, const OperandUnit &unit);
    uint64_t Uint64(std::string_view what, const OperandUnit &unit, uint64_t max);
    float Float(std::string_view what, const OperandUnit &unit);

    // True when every operand was good and none is left over.
    bool Done();
    bool Ok() const { return error_.empty(); }
    const std::string &Error() const { return error_; }

  private:
    const std::string *Take(std::string_view what);
    void Fail(std::string message);

    // The words before "--" hold the options (table/options.h); "--"
    // itself is gone.
    std::vector<std::string> tokens_;
    size_t optionsEnd_ = 0;
    size_t next_ = 0;
    std::string error_;
};

} // namespace kovctl
