// Options as users type them: long (--json, --interval 10, --interval=10),
// short (-j, -i 10, -i10, -jq), "--" ending them. A line is rewritten into
// the one form the rest of kovctl reads (long names, a value as a word of
// its own, a number in the option's own unit, a flag once, "--" after the
// command's name) and its mistakes refused before anything runs.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/command.h"

namespace kovctl {

// Every word after it is an operand, even one that starts with -.
inline constexpr std::string_view END_OF_OPTIONS = "--";

// kovctl's own options, anywhere on the line.
std::span<const Option> GlobalOptions();

// Where the options of words end: the index of "--", or words.size().
std::size_t OptionsEnd(std::span<const std::string> words);

// Whether word, standing before "--", is the flag name.
bool HasFlag(std::span<const std::string> words, std::string_view name);

// The command a line names by its first words (nullptr: none, or not one
// of the catalogue's); words: how many words name it.
const Command *NamedCommand(const Catalog &catalog, std::span<const std::string> words,
                            std::size_t &nameWords);

// Whether word is an option whose value is the next word: a long name
// without "=VALUE" (--interval), or short letters whose last takes a value
// (-i, -ji), of kovctl's own options or any command's.
bool TakesNextWord(const Catalog &catalog, std::string_view word);

// Whether word, before "--", is an option's rather than an operand (-5 and -
// are operands).
bool IsOptionWord(std::string_view word);

struct OptionRefusal {
    std::string message;
    std::string helpAt;               // "kovctl --help", or the command's help
    const Command *command = nullptr; // the line's command, when known
};

// Rewrites tokens as the header says; false and why on a mistake: an unknown
// option (with the closest name), a value missing, out of range or given to
// a flag, an option given twice with a value, or options that conflict.
bool NormalizeOptions(const Catalog &catalog, std::vector<std::string> &tokens,
                      OptionRefusal &refusal);

} // namespace kovctl
