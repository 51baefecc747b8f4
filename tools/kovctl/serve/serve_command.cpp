#include <algorithm>
#include <charconv>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

#include "commands/sim_library.h"
#include "results/output.h"
#include "serve/access.h"
#include "serve/http_server.h"
#include "serve/panel.h"
#include "serve/serve.h"

namespace kovctl::serve {

namespace {

constexpr uint16_t DEFAULT_PORT = 8080;
constexpr unsigned MAX_RATE = 50;

struct Options {
    std::string bind = "127.0.0.1";
    uint16_t port = DEFAULT_PORT;
    unsigned rate = ServerLimits{}.updatesPerSecond;
    bool allowRemote = false;
    bool allowRemoteWrites = false;
    bool readOnly = false;
    bool exclusive = false;
};

bool ParseNumber(const std::string &text, unsigned maximum, unsigned &value) {
    unsigned parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size() || parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

// An empty result: the options are good.
std::string ParseOptions(const std::vector<std::string> &operands, Options &options) {
    for (size_t i = 0; i < operands.size(); ++i) {
        const std::string &word = operands[i];
        const bool hasValue = i + 1 < operands.size();
        unsigned number = 0;
        if (word == "--allow-remote") {
            options.allowRemote = true;
        } else if (word == "--allow-remote-writes") {
            options.allowRemoteWrites = true;
        } else if (word == "--read-only") {
            options.readOnly = true;
        } else if (word == "--exclusive") {
            options.exclusive = true;
        } else if (word == "--bind" && hasValue) {
            options.bind = operands[++i];
        } else if (word == "--port" && hasValue) {
            if (!ParseNumber(operands[++i], UINT16_MAX, number)) {
                return "--port takes 0 to 65535, not '" + operands[i] + "'";
            }
            options.port = static_cast<uint16_t>(number);
        } else if (word == "--rate" && hasValue) {
            if (!ParseNumber(operands[++i], MAX_RATE, number) || number == 0) {
                return "--rate takes 1 to 50 updates a second, not '" + operands[i] + "'";
            }
            options.rate = number;
        } else {
            return "unknown or incomplete option '" + word + "'";
        }
    }
    if (options.allowRemoteWrites && !options.allowRemote) {
        return "--allow-remote-writes needs --allow-remote";
    }
    if (!options.allowRemote && !IsLoopbackAddress(options.bind)) {
        return "--bind " + options.bind +
               " is not a loopback address: the token would travel in clear over the network. "
               "Reach the panel through a tunnel to the loopback port (docs/panel.md), or give "
               "--allow-remote";
    }
    return {};
}

std::vector<std::string> HostNames(const std::string &bind, uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    if (!IsLoopbackAddress(bind)) {
        return {}; // the machine's names are not known: any Host
    }
    if (bind == "::1" || bind == "[::1]") {
        return {"[::1]" + suffix, "localhost" + suffix};
    }
    if (bind == "localhost" || bind == "127.0.0.1") {
        return {"127.0.0.1" + suffix, "localhost" + suffix};
    }
    return {bind + suffix};
}

std::string UrlHost(const std::string &bind) {
    if (bind == "localhost") {
        return "127.0.0.1";
    }
    if (bind.find(':') != std::string::npos && bind.front() != '[') {
        return "[" + bind + "]";
    }
    return bind;
}

int Serve(Context &context, const Command &command, const Values &values) {
    std::ostream &err = *context.err;
    if (context.inScript) {
        return UsageError(context, command, "serve cannot run in a script");
    }
    std::vector<std::string> operands;
    if (values.Has(0)) {
        std::transform(values.Items(0).begin(), values.Items(0).end(), std::back_inserter(operands),
                       [](const Values::Item &item) { return item.text; });
    }
    Options options;
    const std::string problem = ParseOptions(operands, options);
    if (!problem.empty()) {
        return UsageError(context, command, problem);
    }
    PanelSettings settings;
    settings.simulated = SimulatorPresent();
    settings.readOnly = options.readOnly;
    settings.remote = options.allowRemote;
    if (!settings.simulated) {
        const std::string note =
            "on the controller's own SDK the panel is a second process beside any other "
            "program that drives the modules, and calls of two processes are not serialised";
        if (!options.exclusive) {
            err << "kovctl serve: " << note
                << ". Give --exclusive to state that no other program uses the modules.\n";
            return EXIT_USAGE;
        }
        settings.notes.push_back(note + "; started with --exclusive: no other program may use "
                                        "the modules while it runs");
    }
    if (options.allowRemote) {
        settings.notes.push_back("served on " + options.bind +
                                 ": the token travels in clear over the network");
        if (!options.allowRemoteWrites) {
            settings.readOnly = true;
        }
    }
    if (settings.readOnly) {
        settings.notes.push_back("read-only: actions that change a module are refused; reading "
                                 "an encoder count still writes the axis's latch register");
    }
    HttpServer server;
    std::string error;
    if (!server.Bind(options.bind, options.port, error)) {
        err << "kovctl serve: " << error << "\n";
        return EXIT_USAGE;
    }
    const uint16_t port = server.Port();
    const std::string token = MakeToken();
    if (token.empty()) {
        err << "kovctl serve: the system gave no random numbers for the access token\n";
        return EXIT_UNAVAILABLE;
    }
    const AccessPolicy policy{token, port, HostNames(options.bind, port)};
    settings.catalog = context.catalog;
    Panel panel{settings};
    for (const std::string &note : settings.notes) {
        err << "kovctl serve: note: " << note << "\n";
    }
    *context.out << "kovctl serve: test panel of the "
                 << (settings.simulated ? "simulated backplane" : "backplane") << "\n"
                 << "open http://" << UrlHost(options.bind) << ":" << port << "/?token=" << token
                 << "\nCtrl-C ends it.\n"
                 << std::flush;
    err << std::flush;
    ServerLimits limits;
    limits.updatesPerSecond = options.rate;
    server.Run(limits, policy, panel);
    return EXIT_OK;
}

constexpr Operand OPTIONS[] = {
    {.placeholder = "[OPTION...]", .what = "option", .type = OperandType::REST}};

} // namespace

const Command &ServeCommand() {
    static constexpr Command SERVE{"serve", "",
                                   OPTIONS, "the test panel in a browser, served by this process",
                                   "",      Kind::CHANGES,
                                   &Serve,  SERVE_DETAILS,
                                   {},      PanelOffer::NOT_OFFERED};
    return SERVE;
}

} // namespace kovctl::serve
