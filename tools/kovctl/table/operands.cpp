/*
 * Turns the words after a command's name into typed values by walking the operands and options
 * that the command's row declares, and builds usage text and completion names from the same rows.
 * ParseOperands gives all the words to one Args, takes the options first, then reads the operands
 * in declared order into one list each. A failure travels in one of two ways: a helper returns
 * false with error set, or Args keeps its own and ParseOperands fetches it at the end.
 */
#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>

#include "table/args.h"
#include "table/command.h"
#include "table/numbers.h"

namespace kovctl {

namespace {

// N=0 or N=1 for one bit, else a whole mask.
bool TakeBits(Args &args, const Operand &operand, Values::Item &item, std::string &error) {
    // On success item.whole says which bits are named and item.wide what they become. With a max
    // of 0xFF, "3=1" gives 8 and 8, "3=0" gives 8 and 0, and "0x0F" gives 255 and 15.
    item.text = args.Text(operand.what);
    // True here does not mean a value was read: the failure stays in args, and ParseOperands
    // reports it.
    if (!args.Ok()) {
        return true;
    }
    const std::size_t equals = item.text.find('=');
    if (equals == std::string::npos) {
        const std::optional<uint64_t> mask =
            ParseWholeUnsigned(item.text, operand.max, operand.what, error);
        if (!mask) {
            // Only a text that is a number gets the operand's range message; "abc" keeps the
            // parser's, which says how it is malformed.
            if (!operand.rangeMessage.empty() && LooksLikeNumber(item.text)) {
                error = operand.rangeMessage;
            }
            return false;
        }
        item.whole = static_cast<int64_t>(operand.max);
        item.wide = *mask;
        return true;
    }
    const auto width = static_cast<int64_t>(std::bit_width(operand.max));
    const std::string_view text = item.text;
    const std::optional<int64_t> bit =
        ParseWhole(text.substr(0, equals), 0, width - 1, "the line before =", error);
    if (!bit) {
        return false;
    }
    const std::optional<int64_t> on =
        ParseWhole(text.substr(equals + 1), 0, 1, "the value after =", error);
    if (!on) {
        return false;
    }
    item.whole = int64_t{1} << *bit;
    item.wide = static_cast<uint64_t>(*on) << *bit;
    return true;
}

// Reads one operand into the field its type uses. False means error is already set; a failure
// inside args still returns true.
bool TakeOne(Args &args, const Operand &operand, Values::Item &item, std::string &error) {
    switch (operand.type) {
    case OperandType::WHOLE:
        item.whole = args.Whole(operand.what, operand.min, static_cast<int64_t>(operand.max));
        break;
    case OperandType::UNSIGNED: {
        // An operand with its own range message is parsed up to parseMax, so that a number beyond
        // max gets as far as the check below and is refused in the operand's words.
        const uint64_t max = operand.rangeMessage.empty() ? operand.max : operand.parseMax;
        if (!operand.prefix.empty()) {
            args.DropPrefix(operand.prefix);
        }
        item.wide = operand.unit == nullptr ? args.Uint64(operand.what, max)
                                            : args.Uint64(operand.what, *operand.unit, max);
        if (args.Ok() && !operand.rangeMessage.empty() &&
            (item.wide < static_cast<uint64_t>(operand.min) || item.wide > operand.max)) {
            error = operand.rangeMessage;
            return false;
        }
        // Skipped compares whole, so an unsigned operand has to fill it too for a later onlyAfter
        // to work.
        item.whole = static_cast<int64_t>(item.wide);
        break;
    }
    case OperandType::FLOAT:
        item.real = operand.unit == nullptr ? args.Float(operand.what)
                                            : args.Float(operand.what, *operand.unit);
        break;
    case OperandType::CHOICE:
        item.whole = args.Choice(operand.what, operand.choices, operand.allowNumber);
        break;
    case OperandType::TEXT:
    case OperandType::REST:
        item.text = args.Text(operand.what);
        break;
    case OperandType::BITS:
        return TakeBits(args, operand, item, error);
    }
    return true;
}

// Says whether an operand takes no word. It relies on ParseOperands having already added this
// operand's empty list to items_. A required operand is not skipped even when no words are left,
// so that reading it brings out the lack.
bool Skipped(const Operand &operand, const Values &values, const Args &args) {
    if (operand.type == OperandType::REST) {
        return !args.HasMore();
    }
    if (operand.repeat != Repeat::OPTIONAL) {
        return false;
    }
    if (!args.Ok() || !args.HasMore()) {
        return true;
    }
    if (operand.onlyAfter == std::numeric_limits<int64_t>::min()) {
        return false;
    }
    // The last list is this operand's own, so the one before it belongs to the preceding operand.
    // If that was skipped or holds another value than onlyAfter, this operand stays empty and the
    // word is left for the next one.
    const std::size_t before = values.items_.size() - 1;
    return before == 0 || values.items_[before - 1].empty() ||
           values.items_[before - 1].front().whole != operand.onlyAfter;
}

} // namespace

// A name the command does not declare gives 0, the same as a flag that was not given.
uint64_t Values::OptionValue(std::string_view name) const {
    const auto found = std::find_if(options_.begin(), options_.end(),
                                    [&](const auto &option) { return option.first == name; });
    return found == options_.end() ? 0 : found->second;
}

std::string Values::OptionText(std::string_view name) const {
    const auto found = std::find_if(optionTexts_.begin(), optionTexts_.end(),
                                    [&](const auto &option) { return option.first == name; });
    return found == optionTexts_.end() ? std::string{} : found->second;
}

bool ParseOperands(const Command &command, std::vector<std::string> words, Values &values,
                   std::string &error) {
    // Options are taken before any operand is read, because the loop below reads whatever word
    // comes next.
    Args args(std::move(words));
    for (const Option &option : command.options) {
        if (!option.placeholder.empty() && option.arg != OptionArg::NUMBER) {
            values.optionTexts_.emplace_back(option.name, args.TextOption(option.name));
            continue;
        }
        const uint64_t value =
            option.placeholder.empty()
                ? (args.Flag(option.name) ? 1U : 0U)
                : args.Option(option.name, option.fallback, option.min, option.max);
        values.options_.emplace_back(option.name, value);
    }
    for (const Operand &operand : command.operands) {
        // Added even for an operand that is then skipped, so that items_ keeps the same positions
        // as command.operands.
        values.items_.emplace_back();
        if (Skipped(operand, values, args)) {
            continue;
        }
        const bool repeats =
            operand.repeat == Repeat::ONE_OR_MORE || operand.type == OperandType::REST;
        // The first read happens without asking for more words; only repeats depend on HasMore. A
        // failed args ends the repetition.
        do {
            Values::Item item;
            if (!TakeOne(args, operand, item, error)) {
                return false;
            }
            values.items_.back().push_back(std::move(item));
        } while (repeats && args.Ok() && args.HasMore());
    }
    // The failures that TakeOne passed over as true come out here.
    if (!args.Done()) {
        error = args.Error();
        return false;
    }
    return true;
}

namespace {

// A placeholder is used as it stands, without added dots or brackets, so it has to carry its own.
// Choices are joined: ON_OFF gives "on|off", with allowNumber "on|off|N", and when optional
// "[on|off]".
std::string OperandUsage(const Operand &operand) {
    if (!operand.placeholder.empty()) {
        return std::string{operand.placeholder};
    }
    std::string usage;
    for (const NamedValue &choice : operand.choices) {
        usage += (usage.empty() ? "" : "|") + std::string{choice.name};
    }
    if (operand.allowNumber) {
        usage += "|N";
    }
    if (operand.repeat == Repeat::ONE_OR_MORE) {
        usage += "...";
    }
    return operand.repeat == Repeat::OPTIONAL ? "[" + usage + "]" : usage;
}

} // namespace

std::string OperandsUsage(const Command &command) {
    std::string usage;
    for (const Operand &operand : command.operands) {
        usage += (usage.empty() ? "" : " ") + OperandUsage(operand);
    }
    // Many options are said by the details, not the usage line.
    constexpr std::size_t LISTED_OPTIONS = 3;
    if (command.options.size() > LISTED_OPTIONS) {
        return usage + (usage.empty() ? "" : " ") + "[OPTION...]";
    }
    for (const Option &option : command.options) {
        usage += (usage.empty() ? "[" : " [") + std::string{option.name};
        if (!option.placeholder.empty()) {
            usage += " " + std::string{option.placeholder};
        }
        usage += "]";
    }
    return usage;
}

// A command outside any group has an empty name, and its group field is the whole of what the user
// types.
std::string FullName(const Command &command) {
    std::string name{command.group};
    if (!command.name.empty()) {
        name += " " + std::string{command.name};
    }
    return name;
}

// Position counts operands from 0. The options' names come in at every position, the choices only
// from the operand standing there; a ONE_OR_MORE operand also answers for all positions after its
// own.
std::vector<std::string_view> OperandNames(const Command &command, std::size_t position) {
    std::vector<std::string_view> names;
    std::transform(command.options.begin(), command.options.end(), std::back_inserter(names),
                   [](const Option &option) { return option.name; });
    std::size_t at = 0;
    for (const Operand &operand : command.operands) {
        const bool repeats = operand.repeat == Repeat::ONE_OR_MORE;
        if (at == position || (repeats && position > at)) {
            std::transform(operand.choices.begin(), operand.choices.end(),
                           std::back_inserter(names),
                           [](const NamedValue &choice) { return choice.name; });
            break;
        }
        ++at;
    }
    return names;
}

} // namespace kovctl
