// The command table: one row per command saying what it is (group, name,
// summary), what it takes (its operands and options, with their types,
// ranges, units and choices), what kind of command it is, the functions it
// calls and the handler that runs it. Parsing, usage lines, --help, the
// manual page, completion and the panel's offered commands all read these
// rows; a handler receives its operands already checked.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/units.h"

namespace kovctl {

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_FAILED_STATUS = 1, // an export answered a failing status
    EXIT_USAGE = 2,         // bad arguments: nothing was called
    EXIT_UNAVAILABLE = 3,   // no simulated backplane, or a simulator without the function
    EXIT_OUTPUT_FAILED = 4, // writing an output failed: standard output, or the simulator's files
    EXIT_INTERRUPTED = 130, // Ctrl-C ended a long command early (as shells count SIGINT)
};

struct NamedValue {
    std::string_view name;
    int32_t value;
};

enum class OperandType {
    WHOLE,    // a signed whole number from min to max
    UNSIGNED, // an unsigned whole number up to max, with unit if one is given
    FLOAT,    // a single-precision number, with unit if one is given
    CHOICE,   // one of choices, or with allowNumber any 32-bit integer
    TEXT,     // a word as given; choices, if any, are only offered by completion
    REST,     // every word left, for the handler to read (serve's options)
    // A set of bits: a whole mask up to max, or N=0 / N=1 for bit N alone
    // (N below max's width). The item's whole holds the bits it sets (all
    // of max for a mask), wide their values.
    BITS,
};

enum class Repeat {
    ONCE,
    OPTIONAL,    // taken when words are left (and the condition holds)
    ONE_OR_MORE, // to the end of the line
};

// The fields in the order a row reads, not packed: the rows are constants.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct Operand {
    std::string_view placeholder = {}; // as the usage line shows it: "SLOT"; empty: the choices
    std::string_view what = {};        // as messages name it: "slot"
    OperandType type = OperandType::WHOLE;
    // The failing status the driver refuses a value the table lets through
    // with (0: none); accepts says what it takes.
    int32_t refusedAs = 0;
    int64_t min = 0;
    uint64_t max = std::numeric_limits<uint32_t>::max();
    const OperandUnit *unit = nullptr;
    std::span<const NamedValue> choices = {};
    bool allowNumber = false;
    Repeat repeat = Repeat::ONCE;
    // A value outside min..max, though of the type, is refused with this
    // message instead of the number rules' own.
    std::string_view rangeMessage = {};
    uint64_t parseMax = std::numeric_limits<uint32_t>::max(); // the type's, with rangeMessage
    // OPTIONAL only: taken only when the operand before has this value.
    int64_t onlyAfter = std::numeric_limits<int64_t>::min();
    // What the driver takes, said when it refuses a value with refusedAs.
    std::string_view accepts = {};
    // UNSIGNED only: the number may also follow this letter, as the output
    // names it ("r7" for register 7).
    std::string_view prefix = {};
    // TEXT only: the word names a file (completion offers files).
    bool file = false;
};

// What an option with a placeholder takes.
enum class OptionArg {
    NUMBER, // a whole number from min to max, with a unit where unit is set
    WORD,   // a word as given
    FILE,   // a file's path (completion offers files)
};

// "--name VALUE" or "--name" alone (a flag), after the command's name and
// among its operands; "--name=VALUE" and the short form ("-i VALUE",
// "-iVALUE") are read as the same (table/options.h).
struct Option {
    std::string_view name;
    std::string_view placeholder = {}; // empty for a flag
    uint64_t fallback = 0;
    uint64_t min = 0;
    uint64_t max = 0;
    // NUMBER: the unit a plain number counts; a number with a unit of its
    // quantity is converted into it ("1s" for milliseconds: 1000).
    const OperandUnit *unit = nullptr;
    OptionArg arg = OptionArg::NUMBER;
    char shortName = 0; // 'i' for -i; 0: none
    // The options, by name and separated by spaces, this one cannot stand with.
    std::string_view conflicts = {};
    std::string_view summary = {}; // for the help texts
};

// What a command does to the backplane: the panel offers a read on a
// read-only panel, scans the backplane again after a layout change, and
// a local command never waits for the simulated backplane's set-up.
enum class Kind {
    READS,          // reads only (a counter read writes the latch: still a read)
    CHANGES,        // changes a module or the simulated backplane
    CHANGES_LAYOUT, // changes which modules sit where
    LOCAL,          // reaches no module: the helper library, the front ends
};

// Whether the panel runs the command for a request. Those it does not
// read or write files on the server, tie it up, or are front ends.
enum class PanelOffer { OFFERED, NOT_OFFERED };

struct Context;
struct Command;
class Values;
using Handler = int (*)(Context &context, const Command &command, const Values &values);

// The fields in the order a row reads, not packed: the rows are constants.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct Command {
    std::string_view group;
    std::string_view name;
    std::span<const Operand> operands;
    std::string_view summary;
    // The driver exports or simulator control functions it calls, by
    // name, separated by spaces; looked up and checked by these names.
    std::string_view calls;
    Kind kind;
    Handler run;
    std::string_view details = {}; // more lines for --help
    std::span<const Option> options = {};
    PanelOffer panel = PanelOffer::OFFERED;
};

struct Group {
    std::string_view name;
    std::string_view summary;
    std::span<const Command> commands;
};

// Everything kovctl offers: the groups and the commands without a group
// (script, scan...: group holds the command's name).
struct Catalog {
    std::span<const Group> groups;
    std::span<const Command> top;
};

class Result;

struct Context {
    bool json = false;
    // --quiet: nothing on standard output for a command that succeeds;
    // warnings and failures still go to standard error.
    bool quiet = false;
    std::ostream *out = nullptr;
    std::ostream *err = nullptr;
    // Where a message comes from, e.g. "setup.kov:3: " in a script.
    std::string where;
    // A script's line number, given in JSON as "line"; 0 outside a script.
    int line = 0;
    // The file of a script that a script's line runs, given in JSON as
    // "file" beside its lines' numbers; empty otherwise.
    std::string file;
    // A line of a script or of the shell: no shell of its own, no
    // standard input to read.
    bool inScript = false;
    // How many scripts run this line, one inside another.
    int scriptDepth = 0;
    const Catalog *catalog = nullptr;
    // When set, a command's result is kept here instead of printed (the
    // panel reads results, not text).
    Result *keep = nullptr;
};

// The operands of one command as its row took them, by position.
class Values {
  public:
    struct Item {
        int64_t whole = 0;
        uint64_t wide = 0;
        float real = 0.0F;
        std::string text;
    };

    // The first value of an operand; an optional one not given reads 0 or "".
    int32_t Int(std::size_t at) const { return static_cast<int32_t>(First(at).whole); }
    uint32_t Uint(std::size_t at) const { return static_cast<uint32_t>(First(at).wide); }
    uint64_t Uint64(std::size_t at) const { return First(at).wide; }
    float Float(std::size_t at) const { return First(at).real; }
    const std::string &Text(std::size_t at) const { return First(at).text; }
    bool Has(std::size_t at) const { return at < items_.size() && !items_[at].empty(); }
    // Every value of a repeated operand.
    const std::vector<Item> &Items(std::size_t at) const { return items_.at(at); }
    // An option's value (its fallback when absent), or a flag as 0 or 1.
    uint64_t OptionValue(std::string_view name) const;
    // A WORD or FILE option's value; empty when absent.
    std::string OptionText(std::string_view name) const;

    const Item &First(std::size_t at) const {
        static const Item NONE{};
        return Has(at) ? items_[at].front() : NONE;
    }

    std::vector<std::vector<Item>> items_;
    std::vector<std::pair<std::string_view, uint64_t>> options_;
    std::vector<std::pair<std::string_view, std::string>> optionTexts_;
};

// Checks words against the row's operands and options; false and the
// reason in error on the first bad one.
bool ParseOperands(const Command &command, std::vector<std::string> words, Values &values,
                   std::string &error);

// "SLOT CHANNEL HZ PERCENT", as the usage line shows the operands.
std::string OperandsUsage(const Command &command);
// "pwm duty", as the command line names it.
std::string FullName(const Command &command);
// The names a word at position (0: the first operand) may be, and the
// options, for completion.
std::vector<std::string_view> OperandNames(const Command &command, std::size_t position);

} // namespace kovctl
