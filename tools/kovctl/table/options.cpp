/*
 * Rewrites a command line into one plain form: each recognised option by its long name, its value
 * as a separate word, numbers in decimal digits. Reader goes through the words once, working out
 * the command from the plain words while it reads the options; a command's option met before the
 * name is known is held back, then checked and placed after the name. NormalizeOptions replaces
 * the caller's words only when the whole line was accepted, and otherwise fills in the refusal.
 * The other functions answer questions about words from the same tables without changing them.
 */
#include "table/options.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "table/numbers.h"
#include "table/suggest.h"
#include "table/units.h"

namespace kovctl {

namespace {

// 604800 seconds, seven days: the highest value that Value lets through for --owner-idle.
constexpr uint64_t MAX_IDLE_SECONDS = uint64_t{7} * 24 * 3600;

// Reader keeps pointers into this table and tells kovctl's own options from a command's by
// address, so entries must be used in place, not copied. One side naming a conflict is enough to
// have it found, since Conflicts goes through every option given.
constexpr Option GLOBAL[] = {
    {.name = "--json",
     .shortName = 'j',
     .conflicts = "--quiet",
     .summary = "one JSON object a command (a watch: one a sample)"},
    {.name = "--quiet",
     .shortName = 'q',
     .conflicts = "--json",
     .summary = "nothing on standard output when the command succeeds (the exit status says "
                "it); warnings and failures still on standard error"},
    {.name = "--session",
     .placeholder = "FILE",
     .arg = OptionArg::FILE,
     .shortName = 's',
     .summary = "run the command in FILE's owner, the simulated session kept in FILE"},
    {.name = "--new-session",
     .placeholder = "FILE",
     .arg = OptionArg::FILE,
     .summary = "the same, starting the session afresh"},
    {.name = "--owner",
     .placeholder = "NAME",
     .arg = OptionArg::WORD,
     .summary = "an owner without a session file"},
    {.name = "--owner-idle",
     .placeholder = "SECONDS",
     .fallback = 3600,
     .max = MAX_IDLE_SECONDS,
     .unit = &SECONDS,
     .summary = "the owner ends after this long without a client (3600; 0 never)"},
    {.name = "--version", .shortName = 'V', .summary = "kovctl's and the drivers' versions"},
    {.name = "--help", .shortName = 'h', .summary = "the help of kovctl, a group or a command"},
};

// The words only the build and an owner's start give, read where they are.
bool Internal(std::string_view first) {
    return first == "--bash-completion" || first == "--man-page" || first == "--run-owner";
}

// Matches the whole name only, with no abbreviations. The result points into the caller's table,
// which must outlive it.
const Option *ByName(std::span<const Option> options, std::string_view name) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const Option &option) { return option.name == name; });
    return found == options.end() ? nullptr : &*found;
}

const Option *ByShort(std::span<const Option> options, char letter) {
    const auto found = std::find_if(options.begin(), options.end(), [&](const Option &option) {
        // A shortName of 0 means the option has no letter, so it must not match anything.
        return option.shortName != 0 && option.shortName == letter;
    });
    return found == options.end() ? nullptr : &*found;
}

// "-3" and "-.5" are values, not options. It follows that a digit or a point cannot serve as the
// first letter of a short option.
bool NegativeNumber(std::string_view word) {
    return word.size() >= 2 && word[0] == '-' &&
           ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

// NEED_MORE means the words so far may still grow into a command's name (no words, or a group
// alone); the other two are final.
enum class Resolved { NEED_MORE, FOUND, UNKNOWN };

// Looks at no more than the first two words, and sets command only for FOUND. A command outside
// the groups is tried first, so it wins over a group of the same name.
Resolved Resolve(const Catalog &catalog, std::span<const std::string> words,
                 const Command *&command) {
    command = nullptr;
    if (words.empty()) {
        return Resolved::NEED_MORE;
    }
    const auto top = std::find_if(catalog.top.begin(), catalog.top.end(),
                                  [&](const Command &c) { return c.group == words[0]; });
    if (top != catalog.top.end()) {
        command = &*top;
        return Resolved::FOUND;
    }
    const auto group = std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                    [&](const Group &g) { return g.name == words[0]; });
    if (group == catalog.groups.end()) {
        return Resolved::UNKNOWN;
    }
    if (words.size() < 2) {
        return Resolved::NEED_MORE;
    }
    const std::span<const Command> commands = group->commands;
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command &c) { return c.name == words[1]; });
    if (found == commands.end()) {
        return Resolved::UNKNOWN;
    }
    command = &*found;
    return Resolved::FOUND;
}

// One line's reading, word by word.
class Reader {
  public:
    // Keeps references to all three, so they must outlive the reader. One reader serves one line:
    // Read does not clear what an earlier call collected.
    Reader(const Catalog &catalog, std::vector<std::string> &tokens, OptionRefusal &refusal)
        : catalog_(catalog), tokens_(tokens), refusal_(refusal) {}

    bool Read() {
        // No step in the loop header, because Take also moves next_ on when an option uses the
        // following word as its value.
        for (next_ = 0; next_ < tokens_.size();) {
            const std::string word = tokens_[next_++];
            // After the end mark every word is plain, even one with a dash, but it may still be
            // part of the command's name.
            if (ended_) {
                if (!Word(word)) {
                    return false;
                }
                continue;
            }
            if (word == END_OF_OPTIONS) {
                ended_ = true;
                // Before the command is known the mark is only remembered, and Word puts it after
                // the name: "-- group command -x" becomes "group command -- -x".
                if (state_ == Resolved::FOUND || unknown_) {
                    out_.push_back(word);
                } else {
                    endEarly_ = true;
                }
                continue;
            }
            const bool option = IsOptionWord(word);
            bool good = true;
            if (option && unknown_) {
                // The line names no command: kovctl's own options are read,
                // any other word is left for the command's refusal.
                good = PassThrough(word);
            } else if (option && word.starts_with("--")) {
                good = Long(word);
            } else if (option) {
                good = Short(word);
            } else {
                good = Word(word);
            }
            if (!good) {
                return false;
            }
        }
        // Options are still held back because no command was found. If the line ended too early,
        // the user is told where they belong; if it names an unknown command, they are put at the
        // end, so the refusal of the command comes first rather than one about its options.
        if (state_ != Resolved::FOUND && !moved_.empty()) {
            if (state_ == Resolved::NEED_MORE) {
                return Refuse("'" + std::string{moved_.front().option->name} +
                              "' is an option of a command: give it after the command's name");
            }
            for (const Taken &taken : moved_) {
                Put(out_, taken);
            }
        }
        // Checked last, so that two options exclude each other in whichever order they came.
        return Conflicts();
    }

    // Empties the reader, so it is called once, after Read has returned true.
    std::vector<std::string> Result() { return std::move(out_); }

  private:
    // The option points into GLOBAL or the catalog. The value is what Value has made of the user's
    // text, and stays empty for a flag.
    struct Taken {
        const Option *option;
        std::string value;
    };

    std::span<const Option> CommandOptions() const {
        return command_ == nullptr ? std::span<const Option>{} : command_->options;
    }

    std::string HelpAt() const {
        return command_ == nullptr ? std::string{"kovctl --help"}
                                   : "kovctl " + FullName(*command_) + " --help";
    }

    // A mistake in kovctl's own option is said as a line's; one in the
    // command's with the command's usage.
    bool Refuse(std::string message, const Option *option = nullptr) {
        // Compared by address, so a command's option is not mistaken for kovctl's own. The
        // function returns false in every case, which lets callers refuse and return in one
        // statement.
        const bool own = option != nullptr && ByName(GLOBAL, option->name) == option;
        refusal_.message = std::move(message);
        refusal_.helpAt = own ? "kovctl --help" : HelpAt();
        refusal_.command = own ? nullptr : command_;
        return false;
    }

    // An option by its long name: kovctl's own, the command's, or (before the
    // command's name) any command's, checked when the command is known.
    const Option *Find(std::string_view name, bool &pending) const {
        // Pending tells Take to hold the option back. kovctl's own options are looked up first, so
        // a command's option of the same name would never be reached, and they are never pending.
        pending = false;
        if (const Option *global = ByName(GLOBAL, name)) {
            return global;
        }
        if (state_ == Resolved::FOUND) {
            return ByName(CommandOptions(), name);
        }
        pending = true;
        return AnyCommand([&](std::span<const Option> options) { return ByName(options, name); });
    }

    const Option *FindShort(char letter, bool &pending) const {
        pending = false;
        if (const Option *global = ByShort(GLOBAL, letter)) {
            return global;
        }
        if (state_ == Resolved::FOUND) {
            return ByShort(CommandOptions(), letter);
        }
        pending = true;
        return AnyCommand(
            [&](std::span<const Option> options) { return ByShort(options, letter); });
    }

    // The first match stands in for every command's option of that name or letter, and its row
    // decides how the value is read. For use before the command's name, rows that share a name
    // need the same form, unit and range, and rows that share a letter the same long name.
    template <typename Look> const Option *AnyCommand(Look look) const {
        for (const Group &group : catalog_.groups) {
            for (const Command &command : group.commands) {
                if (const Option *found = look(command.options)) {
                    return found;
                }
            }
        }
        for (const Command &command : catalog_.top) {
            if (const Option *found = look(command.options)) {
                return found;
            }
        }
        return nullptr;
    }

    // What Suggest may offer: until the command is known, only kovctl's own names.
    std::vector<std::string_view> Names() const {
        std::vector<std::string_view> names;
        const auto name = [](const Option &option) { return option.name; };
        std::transform(std::begin(GLOBAL), std::end(GLOBAL), std::back_inserter(names), name);
        const std::span<const Option> own = CommandOptions();
        std::transform(own.begin(), own.end(), std::back_inserter(names), name);
        return names;
    }

    std::string OwnNames() const {
        std::string list;
        for (const Option &option : CommandOptions()) {
            list += (list.empty() ? "" : ", ") + std::string{option.name};
        }
        return list;
    }

    // Options without a letter are left out, so GLOBAL alone gives "-j, -q, -s, -V, -h".
    std::string Shorts() const {
        std::string list;
        const auto add = [&](const Option &option) {
            if (option.shortName != 0) {
                list += (list.empty() ? "-" : ", -") + std::string(1, option.shortName);
            }
        };
        std::for_each(std::begin(GLOBAL), std::end(GLOBAL), add);
        const std::span<const Option> own = CommandOptions();
        std::for_each(own.begin(), own.end(), add);
        return list;
    }

    bool Unknown(std::string_view name) {
        std::string message = "unknown option " + QuoteOperand(name);
        // A close name is the best help, so the command's own options are listed only when there
        // is none. With no command known either, the message ends after the quoted word.
        const std::string_view best = Suggest(name, Names());
        if (!best.empty()) {
            message += "; did you mean '" + std::string{best} + "'?";
        } else if (command_ != nullptr && command_->options.empty()) {
            message += ": " + FullName(*command_) + " has no options of its own";
        } else if (command_ != nullptr) {
            message += " (" + FullName(*command_) + "'s own: " + OwnNames() + ")";
        }
        return Refuse(message);
    }

    // The hint is given only where the command has operands, as otherwise nothing could follow the
    // mark.
    std::string AfterEnd() const {
        return state_ == Resolved::FOUND && !command_->operands.empty()
                   ? " (an operand that starts with - goes after --)"
                   : "";
    }

    bool Long(const std::string &word) {
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        bool pending = false;
        const Option *option = Find(name, pending);
        if (option == nullptr) {
            return Unknown(name);
        }
        // An absent value and an empty one differ: "--session" goes on to use the next word, while
        // "--session=" has an empty value, which is refused.
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        }
        return Take(*option, std::move(value), pending);
    }

    bool Short(const std::string &word) {
        // "-json" would read as -j -s on: a long name with one dash is meant long.
        const std::string spelled = "-" + word.substr(0, word.find('='));
        // Spelled has two dashes, so more than 3 characters means at least two letters: "-json" is
        // looked up as "--json", while "-j" goes straight to the loop. The pending answer is of no
        // interest here.
        bool anyCommand = false;
        if (spelled.size() > 3 && Find(spelled, anyCommand) != nullptr) {
            return Refuse("unknown option " + QuoteOperand(word) + "; did you mean '" + spelled +
                          "'?");
        }
        // Flags may be joined, and the first letter that takes a value ends the word: "-jsFILE" is
        // --json, then --session with FILE. "-s=FILE" gives the same value, and "-s" at the end
        // leaves Take to use the next word.
        for (std::size_t at = 1; at < word.size(); ++at) {
            bool pending = false;
            const Option *option = FindShort(word[at], pending);
            if (option == nullptr) {
                const std::string letter = "-" + std::string(1, word[at]);
                return Refuse("unknown option " + QuoteOperand(letter) +
                              (word.size() > 2 ? " in " + QuoteOperand(word) : std::string{}) +
                              "; the short options here: " + Shorts() + AfterEnd());
            }
            if (option->placeholder.empty()) {
                if (!Take(*option, std::nullopt, pending)) {
                    return false;
                }
                continue;
            }
            std::string rest = word.substr(at + 1);
            if (rest.starts_with('=')) {
                rest.erase(0, 1);
            }
            return Take(*option, rest.empty() ? std::nullopt : std::optional{rest}, pending);
        }
        return true;
    }

    // The option's value in the form the rest of kovctl reads.
    bool Value(const Option &option, std::string &value) {
        const std::string name{option.name};
        if (option.arg != OptionArg::NUMBER) {
            // Refuse returns false, so an empty text both sets the message and fails.
            return !value.empty() ||
                   Refuse(name + " needs " + std::string{option.placeholder}, &option);
        }
        std::string error;
        std::optional<uint64_t> number;
        if (option.unit != nullptr && HasUnit(value)) {
            number = ParseWithUnit(value, *option.unit, option.max, name, error);
        } else {
            // Parsed without the option's limit, so that a number which is merely too large gets
            // the range message below. On success the text is rewritten in digits: "1e3" becomes
            // "1000".
            number = ParseWholeUnsigned(value, UINT64_MAX, name, error);
        }
        // A negative number fails the unsigned parse with a message about its form. For the user
        // it is out of range, so "-5" is told the range, while "-x" keeps the parser's message.
        const bool negative = !number && value.starts_with('-') && LooksLikeNumber(value);
        if (negative || (number && (*number < option.min || *number > option.max))) {
            error = name + " must be from " + std::to_string(option.min) + " to " +
                    std::to_string(option.max) +
                    (option.unit != nullptr ? " " + std::string{option.unit->name} : "") +
                    ", not " + QuoteOperand(value);
            number.reset();
        }
        if (!number) {
            return Refuse(error, &option);
        }
        value = std::to_string(*number);
        return true;
    }

    bool Take(const Option &option, std::optional<std::string> value, bool pending) {
        const std::string name{option.name};
        if (option.placeholder.empty()) {
            if (value) {
                return Refuse(name + " takes no value, not " + QuoteOperand(name + "=" + *value),
                              &option);
            }
        } else if (!value) {
            // A following word with two dashes is taken for the next option, not a value, so
            // "--session --json" is refused instead of naming a file "--json". A word with one
            // dash is accepted, so "-5" gets as far as Value. With "=" any text can be given.
            if (next_ >= tokens_.size() || tokens_[next_].starts_with("--")) {
                return Refuse(name + " needs " + std::string{option.placeholder}, &option);
            }
            value = tokens_[next_++];
        }
        // Compared by name, so the long and the short spelling count as the same option. A
        // repeated option that takes a value is refused before its second value is looked at, even
        // if both are equal.
        const auto seen = std::find_if(seen_.begin(), seen_.end(), [&](const Taken &t) {
            return t.option->name == option.name;
        });
        if (seen != seen_.end()) {
            if (option.placeholder.empty()) {
                return true; // a flag given again says the same
            }
            return Refuse(name + " given twice; give it once", &option);
        }
        Taken taken{&option, value.value_or(std::string{})};
        if (!option.placeholder.empty() && !Value(option, taken.value)) {
            return false;
        }
        // Recorded whether held back or not, as Conflicts looks only here. This copy must come
        // before the move below.
        seen_.push_back(taken);
        if (pending) {
            moved_.push_back(std::move(taken));
        } else {
            Put(out_, taken);
        }
        return true;
    }

    static void Put(std::vector<std::string> &out, const Taken &taken) {
        out.emplace_back(taken.option->name);
        if (!taken.option->placeholder.empty()) {
            out.push_back(taken.value);
        }
    }

    // Find sets pending before it is tested, so the order of the conditions matters. A short
    // option is read only when it stands alone: "-q" is taken, but "-jq" goes on unchanged,
    // because its other letters might belong to the command that was not recognised.
    bool PassThrough(const std::string &word) {
        bool pending = false;
        const std::string name = word.substr(0, word.find('='));
        if (word.starts_with("--") && Find(name, pending) != nullptr && !pending) {
            return Long(word);
        }
        if (!word.starts_with("--") && word.size() == 2 && FindShort(word[1], pending) != nullptr &&
            !pending) {
            return Short(word);
        }
        out_.push_back(word);
        return true;
    }

    bool Word(const std::string &word) {
        // The word goes out before the held options do, which puts those behind the command's full
        // name.
        out_.push_back(word);
        if (state_ != Resolved::NEED_MORE) {
            return true;
        }
        words_.push_back(word);
        state_ = Resolve(catalog_, words_, command_);
        // From here Read sends every option word to PassThrough until the end mark.
        if (state_ == Resolved::UNKNOWN) {
            unknown_ = true;
            command_ = nullptr;
        }
        if (state_ != Resolved::FOUND) {
            return true;
        }
        // Find accepted these because some command has them; now the one that was named must have
        // them too. The name is looked up again, as the held pointer may belong to another
        // command's row.
        for (const Taken &taken : moved_) {
            if (ByName(command_->options, taken.option->name) == nullptr) {
                return Unknown(taken.option->name);
            }
            Put(out_, taken);
        }
        moved_.clear();
        // Last, so that the held options stay in front of the mark and are still read as options.
        if (endEarly_) {
            out_.emplace_back(END_OF_OPTIONS);
        }
        return true;
    }

    bool Conflicts() {
        for (const Taken &taken : seen_) {
            // A list of names separated by spaces: "--a --b" is tested as "--a", then "--b".
            std::string_view names = taken.option->conflicts;
            while (!names.empty()) {
                const std::size_t space = names.find(' ');
                const std::string_view other = names.substr(0, space);
                names =
                    space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
                const bool both = std::any_of(seen_.begin(), seen_.end(), [&](const Taken &t) {
                    return t.option->name == other;
                });
                if (both) {
                    // Both kovctl's own: said as the line's mistake.
                    const Option *either =
                        ByName(GLOBAL, other) != nullptr ? taken.option : nullptr;
                    return Refuse(std::string{taken.option->name} + " and " + std::string{other} +
                                      " cannot stand together: give one of them",
                                  either);
                }
            }
        }
        return true;
    }

    const Catalog &catalog_;
    std::vector<std::string> &tokens_;
    OptionRefusal &refusal_;
    // The next unread word, advanced by Read and by Take.
    std::size_t next_ = 0;
    std::vector<std::string> out_;
    // The plain words tried as the command's name; it stops growing once state_ is final.
    std::vector<std::string> words_;
    std::vector<Taken> seen_;
    // The command's options met before its name, in the order given; Word empties it when the
    // command is found.
    std::vector<Taken> moved_;
    const Command *command_ = nullptr;
    // Leaves NEED_MORE at most once, because Word stops resolving after FOUND or UNKNOWN.
    Resolved state_ = Resolved::NEED_MORE;
    bool ended_ = false;
    bool endEarly_ = false;
    bool unknown_ = false;
};

} // namespace

std::span<const Option> GlobalOptions() {
    return GLOBAL;
}

// Without an end mark this is the number of words, so the result can be used as a length either
// way.
std::size_t OptionsEnd(std::span<const std::string> words) {
    const auto end = std::find(words.begin(), words.end(), END_OF_OPTIONS);
    return static_cast<std::size_t>(end - words.begin());
}

// Finds only the exact word, so "-j" does not count as "--json". It therefore suits a line that
// NormalizeOptions has already rewritten.
bool HasFlag(std::span<const std::string> words, std::string_view name) {
    const auto end = words.begin() + static_cast<std::ptrdiff_t>(OptionsEnd(words));
    return std::find(words.begin(), end, name) != end;
}

const Command *NamedCommand(const Catalog &catalog, std::span<const std::string> words,
                            std::size_t &nameWords) {
    const Command *command = nullptr;
    nameWords = 0;
    // The length is capped because first must not ask for more words than there are. One word is
    // enough for a command outside the groups; otherwise the first two are tried, and nameWords
    // tells the caller how many to step over.
    if (Resolve(catalog, words.first(std::min<std::size_t>(words.size(), 1)), command) ==
        Resolved::FOUND) {
        nameWords = 1;
        return command;
    }
    if (words.size() >= 2 && Resolve(catalog, words.first(2), command) == Resolved::FOUND) {
        nameWords = 2;
        return command;
    }
    return nullptr;
}

// A single "-" is a plain word, as is a negative number. The end mark does pass, so both Read and
// TakesNextWord test for it themselves.
bool IsOptionWord(std::string_view word) {
    return word.starts_with('-') && word.size() > 1 && !NegativeNumber(word);
}

// Works on a single word without knowing the command, so it asks the whole catalog, kovctl's own
// options first. A word with "=" already carries its value.
bool TakesNextWord(const Catalog &catalog, std::string_view word) {
    if (!IsOptionWord(word) || word == END_OF_OPTIONS || word.find('=') != std::string_view::npos) {
        return false;
    }
    const auto valued = [](const Option *option) {
        return option != nullptr && !option->placeholder.empty();
    };
    const auto any = [&](auto look) {
        if (const Option *global = look(std::span<const Option>{GLOBAL})) {
            return global;
        }
        for (const Group &group : catalog.groups) {
            for (const Command &command : group.commands) {
                if (const Option *found = look(command.options)) {
                    return found;
                }
            }
        }
        for (const Command &command : catalog.top) {
            if (const Option *found = look(command.options)) {
                return found;
            }
        }
        return static_cast<const Option *>(nullptr);
    };
    if (word.starts_with("--")) {
        return valued(any([&](std::span<const Option> options) { return ByName(options, word); }));
    }
    // -ji: flags, then one letter that takes a value, joined (-i10) or next.
    for (std::size_t at = 1; at < word.size(); ++at) {
        const Option *option =
            any([&](std::span<const Option> options) { return ByShort(options, word[at]); });
        if (option == nullptr) {
            return false;
        }
        if (valued(option)) {
            // The letter needs the next word only if nothing is joined to it: "-s" and "-js" do,
            // "-sFILE" does not.
            return at + 1 == word.size();
        }
    }
    return false;
}

bool NormalizeOptions(const Catalog &catalog, std::vector<std::string> &tokens,
                      OptionRefusal &refusal) {
    // These words are in no option table, so Reader would refuse them; the line is left just as it
    // came.
    if (!tokens.empty() && Internal(tokens[0])) {
        return true;
    }
    Reader reader(catalog, tokens, refusal);
    if (!reader.Read()) {
        return false;
    }
    // Assigned only after a full reading, so a refused line is still whole for the caller.
    tokens = reader.Result();
    return true;
}

} // namespace kovctl
