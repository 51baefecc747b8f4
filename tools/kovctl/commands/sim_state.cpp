/*
 * Turns what the simulated backplane says about its configuration and its output files into
 * messages and exit codes. Control functions are looked up by name on each call, and a missing one
 * counts as nothing to report. Texts that come back hold one fault a line, which Say prints as one
 * JSON object or as prefixed lines. Two pieces of state last as long as the process: the set of
 * output failures already shown, and the save hook behind SaveChangeNow.
 */
#include "commands/sim_state.h"

#include <array>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "commands/sim_library.h"
#include "results/output.h"
#include "ulvex_sim.h"

namespace kovctl {

namespace {

bool (*changeSaver)(std::string &why) = nullptr;

using ConfigErrorFn = decltype(&ulvex_sim_config_error);
using OutputStateFn = decltype(&ulvex_sim_output_state);

// Text a control function hands back like snprintf.
template <typename Ask> std::string AskText(Ask ask) {
    // The first call only measures: null and 0 give the length without the terminator. For a text
    // of 2 characters the buffer is 3 long, and the resize then drops the terminator again.
    const size_t length = ask(nullptr, 0);
    std::string text(length + 1, '\0');
    ask(text.data(), text.size());
    text.resize(length);
    return text;
}

std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        // A last line without a newline ends the loop; a trailing newline adds no empty line, so
        // "a\nb\n" gives two.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

void Say(Context &context, std::string_view error, std::string_view prefix, std::string_view text) {
    if (context.json) {
        WriteJson(*context.out, Located(context, {{"error", error}, {"message", text}}));
        *context.out << "\n";
        context.out->flush();
        return;
    }
    // Flushed first, so that earlier output comes before the error lines when both streams go to
    // one terminal.
    context.out->flush();
    for (const std::string_view line : LinesOf(text)) {
        *context.err << context.where << "kovctl: " << prefix << line << "\n";
    }
    context.err->flush();
}

} // namespace

std::string PendingConfigError() {
    const auto ask = SimCast<ConfigErrorFn>(FindSimFunction("ulvex_sim_config_error"));
    return ask == nullptr ? std::string{} : AskText(ask);
}

std::string NewOutputFailure() {
    // Kept across calls: a line already in the set is not returned again, so a failure that
    // persists is reported after one command, not after every later one.
    static std::set<std::string, std::less<>> shown;
    const auto ask = SimCast<OutputStateFn>(FindSimFunction("ulvex_sim_output_state"));
    if (ask == nullptr) {
        return {};
    }
    std::array<char, 2048> text{};
    if (ask(text.data(), text.size()) == 0) {
        return {};
    }
    std::string fresh;
    for (const std::string_view line : LinesOf(text.data())) {
        if (shown.insert(std::string{line}).second) {
            // The newline goes between lines, never after the last: "a" and "b" give "a\nb".
            fresh += (fresh.empty() ? "" : "\n") + std::string{line};
        }
    }
    return fresh;
}

int RefusePendingConfig(Context &context) {
    const std::string error = PendingConfigError();
    if (error.empty()) {
        return EXIT_OK;
    }
    Say(context, "config", ULVEX_SIM_CONFIG_VARIABLE ": ", error);
    return EXIT_USAGE;
}

int CheckOutputs(Context &context, int result) {
    const std::string failure = NewOutputFailure();
    if (failure.empty()) {
        return result;
    }
    Say(context, "output", "", failure);
    // A command's own failure keeps its code; only a success is turned into EXIT_OUTPUT_FAILED.
    return result == EXIT_OK ? EXIT_OUTPUT_FAILED : result;
}

bool SaveChangeNow(std::string &why) {
    // With no saver set there is nothing to wait for, and the answer is true with why left
    // untouched.
    return changeSaver == nullptr || changeSaver(why);
}

void SetChangeSaver(bool (*saver)(std::string &why)) {
    changeSaver = saver;
}

} // namespace kovctl
