// The one grammar of numbers on kovctl's command line, for every operand
// and option, with messages that say which rule a text broke.
//
//   whole number    an optional '-', then decimal digits, or 0x (or 0X) and
//                   hexadecimal digits: 25, -3, 0x1F; or a decimal number
//                   that is exactly whole: 1e3, 1000.0, 2.5e1
//   decimal number  a whole number, or an optional '-', digits with a point
//                   and an optional exponent: 0.5, .5, 2.5e3, 1e-3, -4E+2
//
// Nothing else is a number: no '+' in front, no spaces, no digit
// separators, no "nan" or "inf". Each operand then has its range; a
// single-precision operand holds 0 or a size from about 1.2e-38 to 3.4e38,
// so a text that would become 0 or infinity on the way is refused, not
// changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovctl {

// A whole number from min to max; else nullopt, and error says why, with
// what naming the operand ("frequency must be ...").
std::optional<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max,
                                  std::string_view what, std::string &error);
std::optional<uint64_t> ParseWholeUnsigned(std::string_view text, uint64_t max,
                                           std::string_view what, std::string &error);

// A decimal number held by a double, or by a single-precision float.
std::optional<double> ParseDecimal(std::string_view text, std::string_view what,
                                   std::string &error);
std::optional<float> ParseSingle(std::string_view text, std::string_view what, std::string &error);

// A decimal number without a sign held exactly: digits times ten to the
// exponent ("2.50" is 250e-2, "1.5e3" is 15e2); nullopt past 18 significant
// digits or an exponent beyond 30 either way.
struct ExactDecimal {
    uint64_t digits = 0;
    int exponent = 0;
};
std::optional<ExactDecimal> ReadExact(std::string_view text);

// Whether text has the form of a number at all (either kind).
bool LooksLikeNumber(std::string_view text);

// An operand in single quotes for a message, cut to its first
// QUOTED_OPERAND_LIMIT characters (and its length said) when longer.
inline constexpr std::size_t QUOTED_OPERAND_LIMIT = 40;
std::string QuoteOperand(std::string_view text);

} // namespace kovctl
