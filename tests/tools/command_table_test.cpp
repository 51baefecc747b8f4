// One row in a copy of the command table is all a new command needs: it
// appears in --help, the manual page, completion and the panel, and its
// operands are checked by the row before its handler runs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands/groups.h"
#include "frontends/catalog.h"
#include "frontends/dispatch.h"
#include "serve/panel.h"
#include "serve/serve.h"
#include "table/operands.h"
#include "table/options.h"
#include "table/reference.h"

namespace kovctl {
namespace {

// The handler is a free function with no access to the fixture, so it reports through this global.
std::vector<int32_t> dummySlots; // what the dummy handler was given

int Dummy(Context & /*context*/, const Command & /*command*/, const Values &values) {
    dummySlots.push_back(values.Int(0));
    return EXIT_OK;
}

// Usage text lists the choices in this order, as low|high, while completion offers them sorted, as
// high then low.
constexpr NamedValue LEVELS[] = {{"low", 0}, {"high", 1}};
constexpr Operand DUMMY_OPERANDS[] = {SLOT, Choice("level", LEVELS, false)};
constexpr Command DUMMY{"pwm", "dummy",       DUMMY_OPERANDS, "a command only this test has",
                        "",    Kind::CHANGES, &Dummy};

// kovctl's groups, with the dummy added to a copy of the pwm table.
class WithDummy : public ::testing::Test {
  protected:
    // Builds from the inside out: the dummy is in pwm_ before the group receives the table, and
    // the group is changed before the catalogue receives the groups. Adding a command to pwm_
    // later could move its elements, so it has to be complete first.
    WithDummy() {
        const std::span<const Command> pwm = PwmCommands();
        pwm_.assign(pwm.begin(), pwm.end());
        pwm_.push_back(DUMMY);
        const std::span<const Group> groups = Groups();
        groups_.assign(groups.begin(), groups.end());
        // Relies on pwm being the first group. With another order the dummy and the pwm commands
        // would replace some other group's table, and "pwm dummy" would not be found.
        groups_.front().commands = pwm_;
        catalog_ = {groups_, {}};
        // The global outlives a fixture, so slots recorded by an earlier test have to go before
        // this one counts its own.
        dummySlots.clear();
    }

    struct Ran {
        int exitCode;
        std::string out;
        std::string err;
    };

    // Runs one command line as words without the program name and captures both streams. The
    // context points at locals of this call, so the texts are copied into the result before those
    // go away.
    Ran Run(std::vector<std::string> words) {
        std::ostringstream out;
        std::ostringstream err;
        Context context;
        context.out = &out;
        context.err = &err;
        context.inScript = true;
        context.catalog = &catalog_;
        const int exitCode = RunCommandLine(context, std::move(words));
        return {exitCode, out.str(), err.str()};
    }

    std::vector<Command> pwm_;
    std::vector<Group> groups_;
    Catalog catalog_;
};

TEST_F(WithDummy, GroupAndCommandHelpShowItsUsage) {
    // The operand part comes from the row alone: the slot's placeholder, then the choice names
    // joined with a bar. Group help and command help differ in the indentation and in the "usage:
    // kovctl" prefix.
    EXPECT_NE(Run({"pwm", "--help"})
                  .out.find("  dummy SLOT low|high\n"
                            "      a command only this test has\n"),
              std::string::npos);
    EXPECT_EQ(Run({"pwm", "dummy", "--help"}).out,
              "usage: kovctl pwm dummy SLOT low|high\na command only this test has\n");
}

TEST_F(WithDummy, ManualPageHasIt) {
    std::ostringstream page;
    PrintManPage(page, catalog_);
    EXPECT_NE(page.str().find(".B kovctl pwm dummy SLOT low|high\n"), std::string::npos);
}

TEST_F(WithDummy, CompletionOffersItAndItsChoices) {
    // Completions takes the words before the cursor separately from the prefix being typed. Here
    // the group is settled, so the prefix is matched against its command names.
    const std::vector<std::string> group{"pwm"};
    EXPECT_EQ(Completions(catalog_, group, "dum"), std::vector<std::string>{"dummy"});
    // Two words name the command and "2" fills the slot, so the word to complete is the level.
    const std::vector<std::string> atLevel{"pwm", "dummy", "2"};
    EXPECT_EQ(Completions(catalog_, atLevel, ""), (std::vector<std::string>{"high", "low"}));
    // help GROUP COMMAND names it as a line does, and takes nothing after it.
    const std::vector<std::string> help{"help", "pwm"};
    EXPECT_EQ(Completions(catalog_, help, "dum"), std::vector<std::string>{"dummy"});
    const std::vector<std::string> helpDone{"help", "pwm", "dummy"};
    EXPECT_TRUE(Completions(catalog_, helpDone, "").empty());
    EXPECT_NE(Run({"help", "pwm", "dummy"}).out.find("a command only this test has"),
              std::string::npos);
    std::ostringstream script;
    PrintBashCompletion(script, catalog_);
    // The script's case key is the command's full name and the operand's position counted from 0,
    // so the level, which follows SLOT, is 1.
    EXPECT_NE(script.str().find("\"pwm dummy 1\") choices='high low' ;;"), std::string::npos);
}

TEST_F(WithDummy, OperandsAreCheckedByTheRow) {
    // Slot 9 is a well-formed number outside the range, so the message names the range and quotes
    // the word as typed. The usage line that follows is built from the same row.
    const Ran bad = Run({"pwm", "dummy", "9", "low"});
    EXPECT_EQ(bad.exitCode, EXIT_USAGE);
    EXPECT_EQ(bad.err, "kovctl pwm dummy: slot must be from 0 to 7, not '9'\n"
                       "usage: kovctl pwm dummy SLOT low|high\n");
    EXPECT_EQ(Run({"pwm", "dummy", "2", "middle"}).exitCode, EXIT_USAGE);
    // Both refused lines must leave this empty, which shows that the operands are checked before
    // the handler is called. The check has to stand before the accepted line below, which adds
    // slot 2.
    EXPECT_TRUE(dummySlots.empty());
    EXPECT_EQ(Run({"pwm", "dummy", "2", "high"}).exitCode, EXIT_OK);
    EXPECT_EQ(dummySlots, std::vector<int32_t>{2});
}

// A request the panel answers at once.
serve::Reply Ask(serve::Panel &panel, std::string_view method, std::string_view target,
                 std::string_view body) {
    // Status 0 is no HTTP status, so if the panel has not answered by the time Handle returns, the
    // caller's comparison with 200 or 403 fails.
    serve::Reply reply{0, {}, {}};
    // The callback holds a reference to the local reply, so it may be called only while Handle is
    // running. A request answered later would write to a variable that no longer exists.
    panel.Handle(method, target, body, [&reply](const serve::Reply &answer) { reply = answer; });
    return reply;
}

TEST_F(WithDummy, PanelOffersAndRunsIt) {
    serve::PanelSettings settings;
    settings.catalog = &catalog_;
    serve::Panel panel{settings};
    const serve::Reply state = Ask(panel, "GET", "/api/state", "");
    EXPECT_NE(state.body.find("{\"command\":\"pwm dummy\",\"operands\":\"SLOT low|high\""),
              std::string::npos);
    // The command is sent as an array of words here and as a single line in the read-only request
    // further down.
    const serve::Reply ran =
        Ask(panel, "POST", "/api/run", R"({"command":["pwm","dummy","3","low"]})");
    EXPECT_EQ(ran.status, 200U) << ran.body;
    // Status 200 alone would not show that the row's handler ran; the recorded slot 3 does.
    EXPECT_EQ(dummySlots, std::vector<int32_t>{3});

    // A copy of the first settings, so both panels share the catalogue and differ in nothing but
    // the read-only flag.
    serve::PanelSettings readOnly = settings;
    readOnly.readOnly = true;
    serve::Panel guarded{readOnly};
    EXPECT_EQ(Ask(guarded, "POST", "/api/run", R"({"command":"pwm dummy 3 low"})").status, 403U);
    // Still the single entry from the first panel: the 403 came without the handler being called a
    // second time.
    EXPECT_EQ(dummySlots, std::vector<int32_t>{3});
}

} // namespace
} // namespace kovctl

namespace kovctl {
namespace {

// What a row's operands make of words: the error, or the values taken.
constexpr NamedValue SHAPES[] = {{"low", 0}, {"high", 1}, {"pulse", 2}};
// The width may be left out, and onlyAfter = 2 ties it to the choice whose value is 2, pulse. So
// "pulse 1ms" is taken while the 5 in "high 5" is an unexpected operand. The range is in
// microseconds, after unit conversion: 1ms is 1000 and just fits, 2ms is 2000 and does not.
// Because parseMax is far above max, such a number is still read and then refused with the row's
// own rangeMessage.
constexpr Operand FEATURES[] = {SLOT,
                                {.placeholder = "low|high|pulse",
                                 .what = "shape",
                                 .type = OperandType::CHOICE,
                                 .choices = SHAPES},
                                {.placeholder = "[WIDTH_US]",
                                 .what = "width",
                                 .type = OperandType::UNSIGNED,
                                 .min = 1,
                                 .max = 1000,
                                 .unit = &MICROSECONDS,
                                 .repeat = Repeat::OPTIONAL,
                                 .rangeMessage = "a width is 1 to 1000 us",
                                 .parseMax = UINT32_MAX,
                                 .onlyAfter = 2}};
// The repeating operand stands last and takes the words that remain, but at least one: "6 1 2 3"
// gives one register and three values, while "6" alone lacks a value.
constexpr Operand REPEATED[] = {Uint32("REGISTER", "register"),
                                {.placeholder = "VALUE...",
                                 .what = "value",
                                 .type = OperandType::UNSIGNED,
                                 .repeat = Repeat::ONE_OR_MORE}};
// The three numbers of --count are its default 5, its least value 1 and its greatest 9. An option
// without a value name, such as --csv, is a flag.
constexpr Option COUNTED[] = {{"--count", "N", 5, 1, 9}, {"--csv"}};
// The handlers are null because these rows are only parsed and described. They must not be put in
// a catalogue whose commands are run.
constexpr Command FEATURE_ROW{"t", "features", FEATURES, "", "", Kind::LOCAL, nullptr};
constexpr Command REPEAT_ROW{"t", "repeat", REPEATED, "", "", Kind::LOCAL, nullptr, {}, COUNTED};

TEST(ParseOperands, TakesWhatTheRowSaysAndRefusesTheRest) {
    // The counts are compared only for accepted rows, so a refused row leaves them empty.
    const struct {
        const Command &row;
        std::vector<std::string> words;
        std::string error;               // empty: accepted
        std::vector<std::size_t> counts; // values taken per operand
    } cases[] = {
        {FEATURE_ROW, {"2", "pulse", "1ms"}, "", {1, 1, 1}},
        {FEATURE_ROW, {"2", "pulse"}, "", {1, 1, 0}},
        {FEATURE_ROW, {"2", "high", "5"}, "unexpected operand '5'", {}},
        {FEATURE_ROW, {"2", "pulse", "0"}, "a width is 1 to 1000 us", {}},
        {FEATURE_ROW, {"2", "pulse", "2ms"}, "a width is 1 to 1000 us", {}},
        {FEATURE_ROW, {"8", "pulse"}, "slot must be from 0 to 7, not '8'", {}},
        {FEATURE_ROW, {"2"}, "shape is missing", {}},
        {FEATURE_ROW, {"2", "wide"}, "unknown shape 'wide' (low, high, pulse)", {}},
        {REPEAT_ROW, {"6", "1", "2", "3"}, "", {1, 3}},
        {REPEAT_ROW, {"6"}, "value is missing", {}},
        {REPEAT_ROW, {"6", "1", "--count", "10"}, "--count must be from 1 to 9, not '10'", {}},
    };
    for (const auto &c : cases) {
        // Fresh for each case, so that values or an error left by one row cannot satisfy the next.
        Values values;
        std::string error;
        const bool taken = ParseOperands(c.row, c.words, values, error);
        EXPECT_EQ(error, c.error) << c.words.size() << " words of " << c.row.name;
        // The result and the error text have to agree: accepted means an empty error, refused
        // means a message.
        EXPECT_EQ(taken, c.error.empty());
        if (taken) {
            std::vector<std::size_t> counts;
            // Each operand of the row has its own list, including an optional one that was not
            // given. That is why "2 pulse" counts as 1, 1, 0 and not as 1, 1.
            for (const auto &items : values.items_) {
                counts.push_back(items.size());
            }
            EXPECT_EQ(counts, c.counts);
        }
    }
}

TEST(ParseOperands, ConvertsUnitsAndTakesOptionsAnywhere) {
    Values features;
    std::string error;
    ASSERT_TRUE(ParseOperands(FEATURE_ROW, {"2", "pulse", "0.5ms"}, features, error)) << error;
    // Stored in the operand's own unit: 0.5ms is 500 microseconds. A fraction is fine as long as
    // the converted value is whole.
    EXPECT_EQ(features.Uint64(2), 500U);
    Values repeated;
    // The options stand before, between and among the operands. With --csv, --count and its 3
    // taken out, 6, 7 and 8 remain: 6 is the register, 7 and 8 are the values.
    ASSERT_TRUE(
        ParseOperands(REPEAT_ROW, {"--csv", "6", "7", "--count", "3", "8"}, repeated, error))
        << error;
    EXPECT_EQ(repeated.Items(1).size(), 2U);
    EXPECT_EQ(repeated.Items(1)[1].wide, 8U);
    EXPECT_EQ(repeated.OptionValue("--count"), 3U);
    // A flag has no value of its own and reads as 1 when given and 0 when not.
    EXPECT_EQ(repeated.OptionValue("--csv"), 1U);
    // A separate object, since the defaults can be seen only where no option was given: 5 for
    // --count comes from the row.
    Values fallback;
    ASSERT_TRUE(ParseOperands(REPEAT_ROW, {"6", "7"}, fallback, error));
    EXPECT_EQ(fallback.OptionValue("--count"), 5U);
    EXPECT_EQ(fallback.OptionValue("--csv"), 0U);
    // Placeholders are shown as written in the row, so the brackets and dots are part of them. The
    // brackets around options are added.
    EXPECT_EQ(OperandsUsage(FEATURE_ROW), "SLOT low|high|pulse [WIDTH_US]");
    EXPECT_EQ(OperandsUsage(REPEAT_ROW), "REGISTER VALUE... [--count N] [--csv]");
}

// The micro sign arrives as UTF-8 from a script or a UTF-8 terminal, and
// as one byte from a Windows command line in its ANSI code page.
TEST(ParseOperands, ReadsTheMicroSignAsItArrives) {
#ifdef _WIN32
    // In the Western ANSI code page the micro sign is the single byte 0xB5. That byte alone is not
    // valid UTF-8, so it is expected to be refused on other systems.
    constexpr bool ANSI_BYTE_IS_MICRO = true;
#else
    constexpr bool ANSI_BYTE_IS_MICRO = false;
#endif
    // Unicode has two look-alikes, and both are accepted: C2 B5 is the micro sign, CE BC the Greek
    // small mu. A lone C2 is the first half of a sequence and is refused, as is the capital in
    // "Us". The escapes end before the "s" because it is not a hexadecimal digit.
    const struct {
        const char *width;
        bool taken;
    } cases[] = {{"250us", true},        {"250\xC2\xB5s", true},
                 {"250\xCE\xBCs", true}, {"250\xB5s", ANSI_BYTE_IS_MICRO},
                 {"250Us", false},       {"250\xC2s", false}};
    for (const auto &c : cases) {
        Values values;
        std::string error;
        EXPECT_EQ(ParseOperands(FEATURE_ROW, {"2", "pulse", c.width}, values, error), c.taken)
            << c.width << ": " << error;
        if (c.taken) {
            // Each accepted spelling must also give the same number, so a sign that was skipped or
            // read as another unit would show.
            EXPECT_EQ(values.Uint64(2), 250U) << c.width;
        }
    }
}

// kovctl's own catalogue, as main.cpp makes it.
struct Kovctl {
    // Has to be declared before catalog: members are initialized in order of declaration, and
    // catalog is made from this array.
    const Command top[4] = {ScriptCommand(), ShellCommand(), ScanCommand(), serve::ServeCommand()};
    const Catalog catalog{Groups(), top};
};

// Splits at every single space and knows no quoting. Two spaces in a row, or one at the end, give
// an empty word; an empty line gives no words at all, which the check after the loop takes care
// of.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!line.empty()) {
        words.push_back(word);
    }
    return words;
}

// Undoes Words for the lines used here, so that a failed comparison prints a readable command line
// instead of a list.
std::string Line(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

TEST(NormalizeOptions, ReadsEveryFormAsTheOne) {
    const Kovctl kovctl;
    struct Row {
        std::string_view typed;
        std::string_view read;
    };
    // The one form has long names, each value as a separate word and numbers in the option's own
    // unit without a suffix. So -i 250ms becomes --interval 250, 1s becomes 1000, 0x10 becomes 16,
    // and 90s stays 90 for --owner-idle, which counts seconds. In a cluster such as -qs the last
    // letter takes the next word as its value, and in -sbench.state the rest of the word is the
    // value.
    const Row rows[] = {
        {"-j pwm firmware 2", "--json pwm firmware 2"},
        {"-jh -V", "--json --help --version"},
        {"-qs bench.state sim now", "--quiet --session bench.state sim now"},
        {"-s bench.state sim now", "--session bench.state sim now"},
        {"-sbench.state sim now", "--session bench.state sim now"},
        {"--session=bench.state sim now", "--session bench.state sim now"},
        {"watch di 2 -i 250ms -n1", "watch di 2 --interval 250 --count 1"},
        {"watch di 2 --interval=1s --count=3", "watch di 2 --interval 1000 --count 3"},
        {"watch di 2 -i=0x10", "watch di 2 --interval 16"},
        {"--owner-idle 90s --owner x sim now", "--owner-idle 90 --owner x sim now"},
        {"serve --rate=10Hz --port 0", "serve --rate 10 --port 0"},
        // A command's option before its name goes after it.
        {"--csv watch di 2", "watch di --csv 2"},
        // A flag again says the same; negative numbers and - are operands.
        {"watch di 2 --csv --csv -h -h", "watch di 2 --csv --help"},
        {"pwm duty-float 2 0 -5 25", "pwm duty-float 2 0 -5 25"},
        {"script -", "script -"},
        // -- ends the options: after it every word is an operand.
        {"-- pwm firmware 2", "pwm firmware -- 2"},
        {"sim vcd -- --json", "sim vcd -- --json"},
        // A line naming no command keeps its words for that refusal.
        {"pmw --jsn -j", "pmw --jsn --json"},
        // What the build and an owner's start give.
        {"--man-page kovctl.1", "--man-page kovctl.1"},
    };
    for (const Row &row : rows) {
        std::vector<std::string> words = Words(row.typed);
        OptionRefusal refusal;
        // The words are rewritten in place, so the second call below works on the result of this
        // one and not on the typed line.
        EXPECT_TRUE(NormalizeOptions(kovctl.catalog, words, refusal))
            << row.typed << ": " << refusal.message;
        EXPECT_EQ(Line(words), row.read) << row.typed;
        // The form read is read as itself again (an owner reads it once more).
        EXPECT_TRUE(NormalizeOptions(kovctl.catalog, words, refusal)) << row.read;
        EXPECT_EQ(Line(words), row.read) << row.read;
    }
}

TEST(NormalizeOptions, RefusesMistakesNamingTheFix) {
    const Kovctl kovctl;
    struct Row {
        std::string_view typed;
        std::string_view message;
        std::string_view command; // the command whose usage is shown; empty: none
    };
    // The command is the one already named when the mistake is met. So --jsn before "pwm firmware"
    // has none, and --intervall after "watch di" shows that command's usage. Limits apply after
    // conversion: 3601s is 3601000 milliseconds, over the 3600000 allowed, and 1.5us is no whole
    // number of milliseconds. A value option does not swallow an option that follows it, so
    // "--session --json" reports the missing file.
    const Row rows[] = {
        {"--jsn pwm firmware 2", "unknown option '--jsn'; did you mean '--json'?", ""},
        {"watch di 2 --intervall 10", "unknown option '--intervall'; did you mean '--interval'?",
         "watch di"},
        {"pwm firmware 2 -x",
         "unknown option '-x'; the short options here: -j, -q, -s, -V, -h (an operand that "
         "starts with - goes after --)",
         "pwm firmware"},
        {"pwm firmware 2 --csv", "unknown option '--csv': pwm firmware has no options of its own",
         "pwm firmware"},
        {"watch di 2 --rate 3",
         "unknown option '--rate' (watch di's own: --interval, --count, --csv)", "watch di"},
        {"--csv", "'--csv' is an option of a command: give it after the command's name", ""},
        {"watch di 2 -n 1 --count 2", "--count given twice; give it once", "watch di"},
        {"-s a.state -s b.state sim now", "--session given twice; give it once", ""},
        {"watch di 2 --csv -j", "--csv and --json cannot stand together: give one of them",
         "watch di"},
        {"-q --json pwm firmware 2", "--quiet and --json cannot stand together: give one of them",
         ""},
        {"watch di 2 -i", "--interval needs MS", "watch di"},
        {"--session --json sim now", "--session needs FILE", ""},
        {"--json=yes scan", "--json takes no value, not '--json=yes'", ""},
        {"-json scan", "unknown option '-json'; did you mean '--json'?", ""},
        {"watch di 2 -interval=5", "unknown option '-interval=5'; did you mean '--interval'?",
         "watch di"},
        {"watch di 2 -i 2h",
         "--interval: unknown unit in '2h' (us, ms, s; u or the micro sign in us)", "watch di"},
        {"watch di 2 -i 1.5us", "--interval: '1.5us' is not a whole number of milliseconds",
         "watch di"},
        {"watch di 2 -i 2Hz", "--interval is a time (us, ms, s), not '2Hz'", "watch di"},
        {"watch di 2 --interval 3601s", "--interval: '3601s' is more than 3600000 milliseconds",
         "watch di"},
        {"--owner-idle -1 sim now", "--owner-idle must be from 0 to 604800 seconds, not '-1'", ""},
        {"serve --rate 0", "--rate must be from 1 to 50 hertz, not '0'", "serve"},
    };
    for (const Row &row : rows) {
        std::vector<std::string> words = Words(row.typed);
        OptionRefusal refusal;
        EXPECT_FALSE(NormalizeOptions(kovctl.catalog, words, refusal)) << row.typed;
        EXPECT_EQ(refusal.message, row.message) << row.typed;
        // A refusal outside a command leaves the pointer null, which is turned into the empty text
        // the rows use; FullName is called only with a command.
        EXPECT_EQ(refusal.command == nullptr ? std::string{} : FullName(*refusal.command),
                  row.command)
            << row.typed;
    }
}

TEST(Completions, SkipOptionsAndTheirValues) {
    const Kovctl kovctl;
    struct Row {
        std::string_view before;
        std::string_view prefix;
        std::vector<std::string> offered;
    };
    // Options are left out when counting positions: in "pwm count-mode -j 2 0" the operands are 2
    // and 0, so "b" completes the third. An option still waiting for its value claims the next
    // word, so nothing is offered after --interval or -js, where s wants a file. In -i10s the
    // value is attached, and "watch" is completed as usual. After -- no option is offered.
    const Row rows[] = {
        {"-s bench.state pwm", "fi", {"firmware"}},
        {"--session=bench.state", "pw", {"pwm"}},
        {"watch di 2 -i 10", "--c", {"--count", "--csv"}},
        {"serve", "--al", {"--allow-remote", "--allow-remote-writes"}},
        {"pwm count-mode -j 2 0", "b", {"burst"}},
        {"watch di -- 2", "--c", {}},
        {"watch di 2 --interval", "", {}},
        {"-js", "", {}},
        {"-i10s watch", "", {"di", "enc"}},
    };
    for (const Row &row : rows) {
        // The words are kept in a named vector so that they last through the call that reads them.
        const std::vector<std::string> before = Words(row.before);
        EXPECT_EQ(Completions(kovctl.catalog, before, row.prefix), row.offered) << row.before;
    }
}

} // namespace
} // namespace kovctl
