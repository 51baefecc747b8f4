/*
 * Turns a command's operands, already split into strings, into checked numbers, names and text. A
 * cursor walks the tokens, and each operand read takes the next one. The first failure is kept,
 * and operand reads after it return zero or empty text, so a caller can read a whole list and ask
 * once, through Done, whether it was good. Options and flags are looked for from the cursor
 * onwards and removed, so they have to be taken before an operand read reaches them and before
 * Done, which refuses leftovers.
 */
#include "args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace kovctl {

namespace {

constexpr int32_t HIGHEST_SLOT = 7;

// Decimal, or hexadecimal after 0x; a leading minus only where signed.
template <typename Number> bool ParseInteger(std::string_view text, Number &out) {
    // The sign is taken off before the base is chosen, so -0x10 is read as -16. On failure out
    // keeps its value.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare 0x is too short for this branch; it is parsed as decimal, stops at the x and is
    // refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses a lone minus and a second sign, as in --5 or 0x-5.
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return false;
    }
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The whole text must be used up, so 12a fails, as does a number beyond 64 bits.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return false;
    }
    using Limits = std::numeric_limits<Number>;
    if (negative) {
        if constexpr (Limits::is_signed) {
            // The size of the lowest value, worked out unsigned because negating it in its own
            // type would overflow. For int32_t it is 2147483648, so -2147483648 passes and
            // -2147483649 does not.
            const uint64_t lowest = uint64_t{0} - static_cast<uint64_t>(Limits::min());
            if (magnitude > lowest) {
                return false;
            }
            out = static_cast<Number>(-static_cast<int64_t>(magnitude));
            return true;
        } else {
            // An unsigned operand refuses every minus, even -0.
            return false;
        }
    }
    if (magnitude > static_cast<uint64_t>(Limits::max())) {
        return false;
    }
    out = static_cast<Number>(magnitude);
    return true;
}

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '\'').append(text).append(1, '\'');
    return quoted;
}

} // namespace

Args::Args(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

void Args::Fail(std::string message) {
    // Later messages are dropped, so the user sees the first cause and not what followed from it.
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

// Returns null after any failure, without moving the cursor. The pointer leads into tokens_, so it
// must not be used after Option or Flag has erased from it.
const std::string *Args::Take(std::string_view what) {
    if (!Ok()) {
        return nullptr;
    }
    if (next_ >= tokens_.size()) {
        Fail(std::string{what} + " is missing");
        return nullptr;
    }
    return &tokens_[next_++];
}

int32_t Args::Slot() {
    const std::string *token = Take("slot");
    if (token == nullptr) {
        return 0;
    }
    int32_t slot = 0;
    if (!ParseInteger(*token, slot) || slot < 0 || slot > HIGHEST_SLOT) {
        Fail("slot must be a number from 0 to 7, not " + Quoted(*token));
        return 0;
    }
    return slot;
}

int32_t Args::Int(std::string_view what) {
    const std::string *token = Take(what);
    int32_t value = 0;
    // For a null token Take has already set the error, and 0 is returned.
    if (token != nullptr && !ParseInteger(*token, value)) {
        Fail(std::string{what} + " must be a whole number (32-bit), not " + Quoted(*token));
        return 0;
    }
    return value;
}

uint32_t Args::Uint(std::string_view what) {
    const std::string *token = Take(what);
    uint32_t value = 0;
    if (token != nullptr && !ParseInteger(*token, value)) {
        Fail(std::string{what} + " must be a whole number from 0 to 4294967295, not " +
             Quoted(*token));
        return 0;
    }
    return value;
}

uint64_t Args::Uint64(std::string_view what) {
    const std::string *token = Take(what);
    uint64_t value = 0;
    if (token != nullptr && !ParseInteger(*token, value)) {
        Fail(std::string{what} + " must be a whole number from 0 up, not " + Quoted(*token));
        return 0;
    }
    return value;
}

float Args::Float(std::string_view what) {
    const std::string *token = Take(what);
    if (token == nullptr) {
        return 0.0F;
    }
    float value = 0.0F;
    const char *begin = token->data();
    const char *end = begin + token->size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars also accepts inf and nan, which isfinite turns away. Checking stop refuses
    // trailing text such as 1.5x.
    if (token->empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
        Fail(std::string{what} + " must be a number, not " + Quoted(*token));
        return 0.0F;
    }
    return value;
}

int32_t Args::Choice(std::string_view what, std::span<const NamedValue> names, bool allowNumber) {
    const std::string *token = Take(what);
    if (token == nullptr) {
        return 0;
    }
    // Names are tried before numbers, so a name made of digits would give its own value.
    const auto named = std::find_if(names.begin(), names.end(),
                                    [&](const NamedValue &n) { return n.name == *token; });
    if (named != names.end()) {
        return named->value;
    }
    int32_t value = 0;
    if (allowNumber && ParseInteger(*token, value)) {
        return value;
    }
    std::string choices;
    for (const NamedValue &choice : names) {
        choices += choices.empty() ? "" : ", ";
        choices += choice.name;
    }
    Fail("unknown " + std::string{what} + " " + Quoted(*token) + " (" + choices +
         (allowNumber ? " or a number)" : ")"));
    return 0;
}

std::string Args::Text(std::string_view what) {
    const std::string *token = Take(what);
    return token == nullptr ? std::string{} : *token;
}

uint64_t Args::Option(std::string_view name, uint64_t fallback) {
    // Starting at the cursor leaves operands already read out of the search. Only the first match
    // is taken; a repeated option stays behind as an operand.
    for (size_t i = next_; i < tokens_.size(); ++i) {
        if (tokens_[i] != name) {
            continue;
        }
        uint64_t value = fallback;
        if (i + 1 >= tokens_.size() || !ParseInteger(tokens_[i + 1], value)) {
            Fail(std::string{name} + " needs a whole number from 0 up");
            return fallback;
        }
        // Name and value go together and the cursor stays put. With the cursor at 1, the tokens a,
        // name, 5, b become a, b, and the next read gives b.
        tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(i),
                      tokens_.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return value;
    }
    return fallback;
}

// Removes one occurrence only, so a flag given twice leaves the second for Done to refuse.
bool Args::Flag(std::string_view name) {
    const auto found =
        std::find(tokens_.begin() + static_cast<std::ptrdiff_t>(next_), tokens_.end(), name);
    if (found == tokens_.end()) {
        return false;
    }
    tokens_.erase(found);
    return true;
}

uint32_t Args::Uint(std::string_view what, const OperandUnit &unit) {
    // The first two tests guard the access to tokens_[next_]. If either stops here, the plain read
    // reports the missing operand or returns 0 for the earlier error.
    if (!Ok() || next_ >= tokens_.size() || !HasUnit(tokens_[next_])) {
        return Uint(what);
    }
    // The bound of UINT32_MAX is there so that narrowing the result loses nothing.
    return static_cast<uint32_t>(Uint64(what, unit, UINT32_MAX));
}

uint64_t Args::Uint64(std::string_view what, const OperandUnit &unit, uint64_t max) {
    if (!Ok() || next_ >= tokens_.size() || !HasUnit(tokens_[next_])) {
        const uint64_t plain = Uint64(what);
        // The plain read knows only the 64-bit range, so max is applied here; with a unit it is
        // handed to ParseWithUnit.
        if (Ok() && plain > max) {
            Fail(std::string{what} + " must be at most " + std::to_string(max));
        }
        return Ok() ? plain : 0;
    }
    const std::string *token = Take(what);
    std::string error;
    const auto value = ParseWithUnit(*token, unit, max, what, error);
    if (!value) {
        Fail(error);
        return 0;
    }
    return *value;
}

float Args::Float(std::string_view what, const OperandUnit &unit) {
    if (!Ok() || next_ >= tokens_.size() || !HasUnit(tokens_[next_])) {
        return Float(what);
    }
    const std::string *token = Take(what);
    std::string error;
    const auto value = ParseWithUnitReal(*token, unit, what, error);
    if (!value) {
        Fail(error);
        return 0.0F;
    }
    return static_cast<float>(*value);
}

bool Args::Done() {
    // Leftover tokens are reported only if nothing failed earlier, since a failed read itself
    // leaves tokens behind.
    if (Ok() && next_ < tokens_.size()) {
        Fail("unexpected operand " + Quoted(tokens_[next_]));
    }
    return Ok();
}

} // namespace kovctl
