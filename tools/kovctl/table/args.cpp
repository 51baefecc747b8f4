/*
 * Holds the words of one command line and hands them out as checked values. Take moves next_ over
 * the words one by one; the number and choice readers parse what it returns and pass a refusal to
 * Fail, which keeps the first message. Option, TextOption and Flag instead search from next_ up to
 * optionsEnd_ and erase what they match, so they are to run before the operands are read by
 * position. Done ends the reading by refusing a word left over.
 */
#include "table/args.h"

#include "table/numbers.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace kovctl {

// Only the first "--" is removed; a second one stays as an ordinary word. From {"3", "--", "-5"}
// the words become {"3", "-5"} with optionsEnd_ 1, so "-5" can be read as an operand but is not
// searched as an option. Without a "--", optionsEnd_ is the number of words.
Args::Args(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {
    const auto end = std::find(tokens_.begin(), tokens_.end(), "--");
    optionsEnd_ = static_cast<size_t>(end - tokens_.begin());
    if (end != tokens_.end()) {
        tokens_.erase(end);
    }
}

// Keeps the first message, since later failures may only follow from the first.
void Args::Fail(std::string message) {
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

// The pointer leads into tokens_, so it must not be used after an option or flag has been erased.
// next_ moves only when a word is returned.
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

int64_t Args::Whole(std::string_view what, int64_t min, int64_t max) {
    const std::string *token = Take(what);
    if (token == nullptr) {
        return 0;
    }
    std::string error;
    const auto value = ParseWhole(*token, min, max, what, error);
    if (!value) {
        Fail(error);
        return 0;
    }
    return *value;
}

int32_t Args::Int(std::string_view what) {
    return static_cast<int32_t>(
        Whole(what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t Args::Uint(std::string_view what) {
    // The limit passed down makes the narrowing cast lossless.
    return static_cast<uint32_t>(Uint64(what, std::numeric_limits<uint32_t>::max()));
}

uint64_t Args::Uint64(std::string_view what, uint64_t max) {
    const std::string *token = Take(what);
    if (token == nullptr) {
        return 0;
    }
    std::string error;
    const auto value = ParseWholeUnsigned(*token, max, what, error);
    if (!value) {
        Fail(error);
        return 0;
    }
    return *value;
}

float Args::Float(std::string_view what) {
    const std::string *token = Take(what);
    if (token == nullptr) {
        return 0.0F;
    }
    std::string error;
    const auto value = ParseSingle(*token, what, error);
    if (!value) {
        Fail(error);
        return 0.0F;
    }
    return *value;
}

// Names are compared first and exactly, in the same case, so a choice whose name reads as a number
// gives its own value, not that number. A failure returns 0, which may also be a valid choice:
// only Ok() tells them apart.
int32_t Args::Choice(std::string_view what, std::span<const NamedValue> names, bool allowNumber) {
    const std::string *token = Take(what);
    if (token == nullptr) {
        return 0;
    }
    const auto named = std::find_if(names.begin(), names.end(),
                                    [&](const NamedValue &n) { return n.name == *token; });
    if (named != names.end()) {
        return named->value;
    }
    // LooksLikeNumber also accepts 1.5, so that word is refused by ParseWhole as not whole,
    // instead of being called an unknown name.
    if (allowNumber && LooksLikeNumber(*token)) {
        // A number, judged by the number rules: out of range, or not whole.
        std::string error;
        const auto value = ParseWhole(*token, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max(), what, error);
        if (!value) {
            Fail(error);
            return 0;
        }
        return static_cast<int32_t>(*value);
    }
    std::string choices;
    for (const NamedValue &choice : names) {
        choices += choices.empty() ? "" : ", ";
        choices += choice.name;
    }
    Fail("unknown " + std::string{what} + " " + QuoteOperand(*token) + " (" + choices +
         (allowNumber ? " or a number)" : ")"));
    return 0;
}

std::string Args::Text(std::string_view what) {
    const std::string *token = Take(what);
    return token == nullptr ? std::string{} : *token;
}

// Takes the first match and leaves a repeated one among the words, where it would be read as an
// operand. The fallback is returned as it is, without a check against min and max.
uint64_t Args::Option(std::string_view name, uint64_t fallback, uint64_t min, uint64_t max) {
    for (size_t i = next_; i < optionsEnd_; ++i) {
        if (tokens_[i] != name) {
            continue;
        }
        // Compared with optionsEnd_ and not the number of words, so a word that stood after "--"
        // is not taken as the value.
        if (i + 1 >= optionsEnd_) {
            Fail(std::string{name} + " needs a value");
            return fallback;
        }
        std::string error;
        // Parsed with the widest limit so that the check below can name both ends of the range;
        // ParseWholeUnsigned would give 0 as the lower one.
        auto value = ParseWholeUnsigned(tokens_[i + 1], UINT64_MAX, name, error);
        if (value && (*value < min || *value > max)) {
            error = std::string{name} + " must be from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not " + QuoteOperand(tokens_[i + 1]);
            value.reset();
        }
        if (!value) {
            Fail(error);
            return fallback;
        }
        // Name and value go together, and optionsEnd_ moves back by the same two words. {"3",
        // "--count", "5", "7"} becomes {"3", "7"} and optionsEnd_ goes from 4 to 2.
        tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(i),
                      tokens_.begin() + static_cast<std::ptrdiff_t>(i + 2));
        optionsEnd_ -= 2;
        return *value;
    }
    return fallback;
}

std::string Args::TextOption(std::string_view name) {
    for (size_t i = next_; i < optionsEnd_; ++i) {
        if (tokens_[i] != name) {
            continue;
        }
        // An empty value is refused like a missing one, because an empty result already stands for
        // an absent option.
        if (i + 1 >= optionsEnd_ || tokens_[i + 1].empty()) {
            Fail(std::string{name} + " needs a value");
            return {};
        }
        // Copied before the erase, which moves or destroys the word it comes from.
        std::string value = tokens_[i + 1];
        tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(i),
                      tokens_.begin() + static_cast<std::ptrdiff_t>(i + 2));
        optionsEnd_ -= 2;
        return value;
    }
    return {};
}

// Removes one occurrence per call. next_ must not have passed optionsEnd_, or the search would
// have no valid range.
bool Args::Flag(std::string_view name) {
    const auto end = tokens_.begin() + static_cast<std::ptrdiff_t>(optionsEnd_);
    const auto found = std::find(tokens_.begin() + static_cast<std::ptrdiff_t>(next_), end, name);
    if (found == end) {
        return false;
    }
    tokens_.erase(found);
    --optionsEnd_;
    return true;
}

// Looks at the next word without taking it, so the plain form can still read it. That form also
// handles an earlier failure and a missing word.
uint32_t Args::Uint(std::string_view what, const OperandUnit &unit) {
    if (!Ok() || next_ >= tokens_.size() || !HasUnit(tokens_[next_])) {
        return Uint(what);
    }
    return static_cast<uint32_t>(Uint64(what, unit, UINT32_MAX));
}

uint64_t Args::Uint64(std::string_view what, const OperandUnit &unit, uint64_t max) {
    if (!Ok() || next_ >= tokens_.size() || !HasUnit(tokens_[next_])) {
        return Uint64(what, max);
    }
    // Take cannot return null here: the test above has already ruled out both of its failing
    // cases.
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

// Changes the word in place, so it has to run before that operand is taken. With the prefix "r",
// "r7" and "R7" become "7", while "r" and "rx" stay whole and are judged as they were typed.
void Args::DropPrefix(std::string_view prefix) {
    if (!Ok() || next_ >= tokens_.size()) {
        return;
    }
    std::string &token = tokens_[next_];
    // The size test comes first because it keeps the index of the following character within the
    // word.
    if (token.size() <= prefix.size() || token[prefix.size()] < '0' || token[prefix.size()] > '9') {
        return;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(token[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return;
        }
    }
    token.erase(0, prefix.size());
}

// A leftover word is reported only if nothing failed before; after a failure the words behind it
// were never taken and say nothing new.
bool Args::Done() {
    if (Ok() && next_ < tokens_.size()) {
        Fail("unexpected operand " + QuoteOperand(tokens_[next_]));
    }
    return Ok();
}

} // namespace kovctl
