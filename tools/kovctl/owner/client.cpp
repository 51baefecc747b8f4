// The client's side: find the session's owner or start one, send the
// command line, print what comes back, forward Ctrl-C. The same on every
// platform: the channel is endpoint.h's, the owner's start process_side.h's.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <thread>

#include "commands/interrupt.h"
#include "frontends/dispatch.h"
#include "frontends/session_option.h"
#include "results/json.h"
#include "results/output.h"
#include "table/numbers.h"
#include "table/options.h"

#include "commands/sim_library.h"
#include "machine_lock.h"
#include "owner.h"
#include "process_side.h"
#include "protocol.h"
#include "server.h"
#include "ulvex_sim.h"

namespace kovctl::owner {

namespace {

constexpr std::string_view IDLE_OPTION = "--owner-idle";
constexpr std::string_view OWNER_OPTION = "--owner";
constexpr std::string_view RUN_OWNER_WORD = "--run-owner";
constexpr unsigned MAX_IDLE_SECONDS = 7U * 24U * 3600U;
constexpr int INTERRUPT_LOOK_MS = 100;

int Refuse(const Context &context, int code, const std::string &message) {
    *context.err << "kovctl: " << message << "\n";
    return code;
}

// One connection to the owner, read frame by frame.
class Connection {
  public:
    explicit Connection(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

    bool Send(std::string bytes) const { return stream_->SendAll(bytes, -1); }

    // The next frame; nothing when the owner is gone. A Ctrl-C meanwhile is
    // sent on as an interrupt, once.
    std::optional<Frame> Next(bool forwardInterrupts) {
        for (;;) {
            bool bad = false;
            if (std::optional<Frame> frame = TakeFrame(in_, bad)) {
                return frame;
            }
            if (bad) {
                return std::nullopt;
            }
            if (forwardInterrupts && !interruptSent_ && Interrupted()) {
                interruptSent_ = true;
                (void)Send(Writer{}.Frame(Kind::INTERRUPT));
            }
            // A Ctrl-C just before the wait would wait with it: while one
            // may still come, the wait is short.
            const int timeoutMs = forwardInterrupts && !interruptSent_ ? INTERRUPT_LOOK_MS : -1;
            const Stream::Ready ready = stream_->Wait(timeoutMs, wantsInput_);
            if (wantsInput_ && ready.input && !SendInput()) {
                return std::nullopt;
            }
            if (!ready.stream) {
                continue;
            }
            if (!stream_->Receive(in_, 0)) {
                // What came before the end still counts.
                bool last = false;
                if (std::optional<Frame> frame = TakeFrame(in_, last)) {
                    return frame;
                }
                return std::nullopt;
            }
        }
    }

    // Waits for the owner's end (its side closing).
    void WaitForEnd() {
        while (Next(false)) {
        }
    }
    void ForgetInterrupt() { interruptSent_ = false; }
    // The owner's command waits for standard input: what comes next of it
    // (as much as one read gives, a line typed at a terminal) is sent on.
    void WantInput() { wantsInput_ = true; }

  private:
    bool SendInput() {
        std::array<char, 65536> buffer{};
        bool again = false;
        const long got = ReadInput(buffer.data(), buffer.size(), again);
        if (again) {
            return true;
        }
        wantsInput_ = false;
        Writer writer;
        writer.U8(got <= 0 ? 1 : 0);
        writer.Text(std::string_view{buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0});
        return Send(writer.Frame(Kind::INPUT));
    }

    std::unique_ptr<Stream> stream_;
    bool wantsInput_ = false;
    std::string in_;
    bool interruptSent_ = false;
};

struct Target {
    std::string session;
    bool fresh = false;
    bool json = false; // the starting line's: the simulator's refusal in JSON too
    bool idleGiven = false;
    unsigned idleSeconds = DEFAULT_IDLE_SECONDS;
    Endpoint endpoint;
};

int TakeIdleOption(const Context &context, std::vector<std::string> &tokens, Target &target) {
    for (std::size_t at = 0; at < OptionsEnd(tokens);) {
        if (tokens[at] != IDLE_OPTION) {
            ++at;
            continue;
        }
        if (at + 1 == OptionsEnd(tokens)) {
            return Refuse(context, EXIT_USAGE, std::string{IDLE_OPTION} + " needs SECONDS");
        }
        const std::string word = tokens[at + 1];
        char *end = nullptr;
        errno = 0;
        const unsigned long long seconds = std::strtoull(word.c_str(), &end, 10);
        if (word.empty() || word[0] == '-' || *end != '\0' || errno != 0 ||
            seconds > MAX_IDLE_SECONDS) {
            return Refuse(context, EXIT_USAGE,
                          std::string{IDLE_OPTION} + " takes 0 (never) to " +
                              std::to_string(MAX_IDLE_SECONDS) + " seconds, not " +
                              QuoteOperand(word));
        }
        target.idleGiven = true;
        target.idleSeconds = static_cast<unsigned>(seconds);
        const auto first = tokens.begin() + static_cast<std::ptrdiff_t>(at);
        tokens.erase(first, first + 2);
    }
    return EXIT_OK;
}

// Starts an owner detached from this terminal and waits until it listens:
// EXIT_OK, or the exit code of an owner that could not start (it has said
// why on this standard error).
int StartOwner(const Target &target, StartLock &lock) {
    const bool named = target.session.empty();
    const std::vector<std::string> words{std::string{RUN_OWNER_WORD},
                                         named          ? std::string{OWNER_OPTION}
                                         : target.fresh ? std::string{NEW_SESSION_OPTION}
                                                        : std::string{SESSION_OPTION},
                                         named ? target.endpoint.ownerName : target.session,
                                         std::to_string(target.idleSeconds)};
    return StartOwnerProcess(words, target.json, lock);
}

// A connection to a running owner that has greeted; its process id in pid
// and its version of the frames in version.
std::unique_ptr<Connection> Greeted(std::unique_ptr<Stream> stream, uint32_t &pid,
                                    uint32_t &version) {
    auto connection = std::make_unique<Connection>(std::move(stream));
    std::optional<Frame> hello = connection->Next(false);
    if (!hello || hello->kind != Kind::INFO) {
        return nullptr;
    }
    Reader reader(hello->payload);
    pid = reader.U32();
    version = reader.U32();
    return reader.Whole() ? std::move(connection) : nullptr;
}

class Client {
  public:
    Client(Context &context, Target target) : context_(context), target_(std::move(target)) {}

    int Main(std::vector<std::string> tokens);
    int RunWords(std::vector<std::string> words, bool inScript);

  private:
    int Find(bool start, bool &none);
    int OwnerCommand(const std::vector<std::string> &words, bool json);
    int EndRunning();
    bool End(std::string &why);
    int Exchange(const RunRequest &request, DoneReply &reply);
    int Watch(RunRequest request);
    int Lost();

    Context &context_;
    Target target_;
    std::unique_ptr<Connection> connection_;
    uint32_t pid_ = 0;
};

// none: no owner runs (and start was false).
int Client::Find(bool start, bool &none) {
    none = false;
    std::string error;
    std::unique_ptr<Stream> stream;
    owner::Reach reach = Connect(target_.endpoint, stream, error);
    StartLock lock;
    for (int attempt = 0;; ++attempt) {
        if (reach == Reach::NONE || reach == Reach::STALE) {
            if (!start) {
                none = true;
                return EXIT_OK;
            }
            // One client at a time looks again and starts an owner; the
            // others then find it.
            if (!lock.Held() && !lock.Take(target_.endpoint, error)) {
                return Refuse(context_, EXIT_UNAVAILABLE, error);
            }
            reach = Connect(target_.endpoint, stream, error);
            if (reach == Reach::NONE || reach == Reach::STALE) {
                const int started = StartOwner(target_, lock);
                if (started != EXIT_OK) {
                    return started;
                }
                reach = Connect(target_.endpoint, stream, error);
            }
        }
        if (reach != Reach::CONNECTED) {
            return Refuse(context_, EXIT_UNAVAILABLE,
                          error.empty() ? target_.endpoint.title + " cannot be reached" : error);
        }
        uint32_t version = 0;
        connection_ = Greeted(std::move(stream), pid_, version);
        if (!connection_ && attempt == 0) {
            // Connected as the owner ended (an idle end, owner end): its
            // socket is gone by now, or about to be; look once more.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            reach = Connect(target_.endpoint, stream, error);
            continue;
        }
        if (!connection_) {
            return Refuse(context_, EXIT_UNAVAILABLE,
                          "the owner at " + target_.endpoint.socket + " did not answer");
        }
        if (version == PROTOCOL_VERSION || attempt > 0 || !start) {
            break;
        }
        // An owner of another kovctl build (an update while it ran): it
        // ends, saving the session, and one of this build takes over.
        *context_.err << "kovctl: " << target_.endpoint.title << " (process " << pid_
                      << ") is of another kovctl build; it ends and a new one starts\n";
        if (std::string why; !End(why)) {
            return Refuse(context_, EXIT_OUTPUT_FAILED,
                          target_.endpoint.title + " did not end: " + why);
        }
        connection_.reset();
        reach = Connect(target_.endpoint, stream, error);
    }
    lock.Drop();
    if (target_.idleGiven) {
        Writer idle;
        idle.U32(target_.idleSeconds);
        (void)connection_->Send(idle.Frame(Kind::SET_IDLE));
    }
    return EXIT_OK;
}

int Client::Lost() {
    connection_.reset();
    return Refuse(context_, EXIT_UNAVAILABLE,
                  target_.endpoint.title + " (process " + std::to_string(pid_) +
                      ") ended before it answered; the next invocation starts a new one "
                      "from the last saved state");
}

int Client::Exchange(const RunRequest &request, DoneReply &reply) {
    if (!connection_->Send(EncodeRun(request))) {
        return Lost();
    }
    connection_->ForgetInterrupt();
    for (;;) {
        std::optional<Frame> frame = connection_->Next(true);
        if (!frame) {
            return Lost();
        }
        if (frame->kind == Kind::OUTPUT) {
            Reader reader(frame->payload);
            const uint8_t stream = reader.U8();
            const std::string text = reader.Text();
            std::ostream &to = stream == 1 ? *context_.out : *context_.err;
            to << text;
            to.flush();
        } else if (frame->kind == Kind::WANT_INPUT) {
            connection_->WantInput();
        } else if (frame->kind == Kind::DONE) {
            if (!DecodeDone(frame->payload, reply)) {
                return Lost();
            }
            return reply.exitCode;
        }
    }
}

RunRequest RequestOf(std::vector<std::string> words) {
    RunRequest request;
    request.argv = std::move(words);
    std::error_code failed;
    request.cwd = std::filesystem::current_path(failed).string();
    if (const char *config = std::getenv(ULVEX_SIM_CONFIG_VARIABLE)) {
        request.configSet = true;
        request.config = config;
    }
    return request;
}

// What the command line is about, without the options that may stand
// anywhere on it.
std::vector<std::string> Bare(const std::vector<std::string> &words) {
    std::vector<std::string> bare;
    const std::size_t end = OptionsEnd(words);
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (at >= end || (words[at] != "--json" && words[at] != "--quiet")) {
            bare.push_back(words[at]);
        }
    }
    return bare;
}

bool AsksHelp(const std::vector<std::string> &words) {
    const auto end = words.begin() + static_cast<std::ptrdiff_t>(OptionsEnd(words));
    return std::any_of(words.begin(), end, [](const std::string &word) {
        return word == "--help" || word == "-h" || word == "--version";
    });
}

int Client::Watch(RunRequest request) {
    request.watchStep = true;
    for (uint64_t index = 0;; ++index) {
        request.watchIndex = index;
        DoneReply reply;
        const int code = Exchange(request, reply);
        if (code != EXIT_OK || !reply.watchMore || Interrupted()) {
            return code;
        }
        request.watchState = reply.watchState;
        SleepUnlessInterrupted(std::chrono::milliseconds(reply.watchIntervalMs));
        if (Interrupted()) {
            return EXIT_OK;
        }
    }
}

int Client::RunWords(std::vector<std::string> words, bool inScript) {
    const std::vector<std::string> bare = Bare(words);
    RunRequest request = RequestOf(std::move(words));
    request.inScript = inScript;
    if (!bare.empty() && bare[0] == "watch" && bare.size() >= 2 && !AsksHelp(bare)) {
        return Watch(std::move(request));
    }
    // script - (its --keep-going anywhere on the line), or the shell.
    std::vector<std::string> scriptWords;
    std::copy_if(bare.begin(), bare.end(), std::back_inserter(scriptWords),
                 [](const std::string &word) { return word != KEEP_GOING_OPTION; });
    const bool readsInput =
        (scriptWords.size() == 2 && scriptWords[0] == "script" && scriptWords[1] == "-") ||
        (bare.size() == 1 && bare[0] == "shell");
    if (readsInput && !inScript) {
        request.withInput = true;
        if (StdinClosed()) {
            request.inputClosed = true;
        } else {
            request.inputStreamed = true;
        }
    }
    DoneReply reply;
    return Exchange(request, reply);
}

Client *shellClient = nullptr;

// The shell's LineRunner, of RunCommandLine's form.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
int ShellLine(Context /*context*/, std::vector<std::string> words) {
    return shellClient->RunWords(std::move(words), true);
}

int Client::OwnerCommand(const std::vector<std::string> &words, bool json) {
    const bool end = words.size() == 2 && words[1] == "end";
    if (words.size() > 2 || (words.size() == 2 && !end)) {
        return Refuse(context_, EXIT_USAGE, "owner takes nothing, or end; see kovctl --help");
    }
    bool none = false;
    if (const int code = Find(false, none); code != EXIT_OK) {
        return code;
    }
    if (none) {
        if (json) {
            *context_.out << "{\"running\":false,\"session\":" << JsonString(target_.endpoint.key)
                          << "}\n";
        } else {
            // "the owner of FILE" becomes "no owner of FILE runs".
            *context_.out << "no " << target_.endpoint.title.substr(4) << " runs\n";
        }
        return EXIT_OK;
    }
    if (end) {
        std::string why;
        if (!End(why)) {
            return Refuse(context_, EXIT_OUTPUT_FAILED,
                          target_.endpoint.title + " did not end: " + why);
        }
    } else {
        Writer ask;
        ask.U8(json ? 1 : 0);
        std::optional<Frame> answer;
        if (!connection_->Send(ask.Frame(Kind::STATUS)) || !(answer = connection_->Next(false)) ||
            answer->kind != Kind::INFO) {
            return Lost();
        }
        *context_.out << Reader(answer->payload).Text();
        return EXIT_OK;
    }
    if (json) {
        *context_.out << "{\"ended\":true,\"session\":" << JsonString(target_.endpoint.key)
                      << ",\"pid\":" << pid_ << "}\n";
    } else {
        *context_.out << "owner ended"
                      << (target_.session.empty() ? std::string{}
                                                  : "; session " + target_.session + " saved")
                      << "\n";
    }
    return EXIT_OK;
}

// --new-session over a running owner: that one ends first (saving).
int Client::EndRunning() {
    bool none = false;
    if (const int code = Find(false, none); code != EXIT_OK || none) {
        return code;
    }
    std::string why;
    if (!End(why)) {
        return Refuse(context_, EXIT_OUTPUT_FAILED,
                      target_.endpoint.title + " did not end for a fresh session: " + why);
    }
    connection_.reset();
    return EXIT_OK;
}

// Asks the owner to end and waits until it has; false, with why, when it
// goes on instead (its session cannot be saved).
bool Client::End(std::string &why) {
    (void)connection_->Send(Writer{}.Frame(Kind::END));
    if (std::optional<Frame> answer = connection_->Next(false)) {
        Reader reader(answer->payload);
        const bool saved = reader.U8() != 0;
        why = reader.Text();
        if (!saved) {
            return false;
        }
    }
    connection_->WaitForEnd();
    return true;
}

int Client::Main(std::vector<std::string> tokens) {
    const std::vector<std::string> bare = Bare(tokens);
    const bool json = HasFlag(tokens, "--json");
    target_.json = json;
    if (!bare.empty() && bare[0] == "owner") {
        return OwnerCommand(bare, json);
    }
    if (target_.fresh) {
        if (const int code = EndRunning(); code != EXIT_OK) {
            return code;
        }
    }
    bool none = false;
    if (const int code = Find(true, none); code != EXIT_OK) {
        return code;
    }
    // A client's end signal (kill, a closed terminal) ends its command as
    // Ctrl-C does: a panel in the owner closes, and the owner goes on.
    CatchInterrupts();
    CatchEndRequests();
    // A shell typed at a terminal reads here and sends each line as it is
    // typed; from a pipe the owner reads it all.
    const bool shell = (bare.empty() && InteractiveTerminal()) ||
                       (bare.size() == 1 && bare[0] == "shell" && InputIsTerminal());
    if (shell) {
        shellClient = this;
        SetShellLineRunner(&ShellLine);
        const Command &row = ShellCommand();
        return row.run(context_, row, Values{});
    }
    return RunWords(std::move(tokens), false);
}

} // namespace

namespace {

// Commands that reach no module: help, versions, plans, status names.
bool TouchesNoModule(const std::vector<std::string> &tokens) {
    const std::vector<std::string> bare = Bare(tokens);
    if (bare.empty()) {
        return false;
    }
    const std::string &first = bare[0];
    return first == "plan" || first == "status" || first == "help" || first == "--help" ||
           first == "-h" || first == "--version" || first == "--bash-completion" ||
           first == "--man-page" || AsksHelp(bare);
}

// A kovctl of its own on the controller's SDK: it takes the backplane's
// lock for its run, goes through an owner of this user that holds it, or
// refuses, naming the holder.
std::optional<int> HoldModules(Context &context, std::vector<std::string> &tokens) {
    if (SimulatorPresent() || TouchesNoModule(tokens)) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        MachineHolder holder;
        std::string error;
        const Hold hold = TakeMachineLock("", holder, error);
        if (hold == Hold::TAKEN) {
            return std::nullopt;
        }
        if (hold == Hold::FAILED) {
            return Refuse(context, EXIT_UNAVAILABLE, error);
        }
        if (holder.owner && holder.ours) {
            Target target;
            if (!LocateNamedEndpoint(holder.name, target.endpoint, error)) {
                return Refuse(context, EXIT_UNAVAILABLE, error);
            }
            Client client(context, std::move(target));
            return client.Main(std::move(tokens));
        }
        if (holder.owner || std::chrono::steady_clock::now() >= deadline) {
            return Refuse(context, EXIT_UNAVAILABLE,
                          "the modules are held by " + DescribeHolder(holder) +
                              "; one kovctl at a time reaches them");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

namespace {

// kovctl --run-owner --session|--new-session|--owner WHAT IDLE FD: the
// owner, as a client starts it (StartOwner); not for users.
int RunStartedOwner(const Context &context, const std::vector<std::string> &tokens) {
    OwnerSettings settings;
    std::string error;
    const bool json = tokens.size() == 6 && tokens[5] == "--json";
    const bool formed = tokens.size() == 5 || json;
    const unsigned long idle = formed ? std::strtoul(tokens[3].c_str(), nullptr, 10) : 0;
    if (!formed || !TakeStarter(tokens[4])) {
        return Refuse(context, EXIT_USAGE,
                      "an owner is started by kovctl --session FILE or "
                      "--owner NAME, not by hand");
    }
    settings.idleSeconds = static_cast<unsigned>(std::min<unsigned long>(idle, MAX_IDLE_SECONDS));
    settings.json = json;
    const bool named = tokens[1] == "--owner";
    if (!named) {
        settings.session = tokens[2];
        settings.fresh = tokens[1] == NEW_SESSION_OPTION;
    }
    if (named ? !LocateNamedEndpoint(tokens[2], settings.endpoint, error)
              : !LocateEndpoint(tokens[2], settings.endpoint, error)) {
        return Refuse(context, EXIT_UNAVAILABLE, error);
    }
    return RunOwner(context, settings);
}

} // namespace

std::optional<int> RunAsClient(Context &context, std::vector<std::string> &tokens) {
    if (!tokens.empty() && tokens[0] == RUN_OWNER_WORD) {
        return RunStartedOwner(context, tokens);
    }
    Target target;
    bool found = false;
    if (const int bad = TakeSessionWords(context, tokens, target.session, target.fresh, found);
        bad != EXIT_OK) {
        return bad;
    }
    std::string name;
    for (std::size_t at = 0; at < OptionsEnd(tokens);) {
        if (tokens[at] != OWNER_OPTION) {
            ++at;
            continue;
        }
        const bool last = at + 1 == OptionsEnd(tokens);
        if (last || !name.empty()) {
            return Refuse(context, EXIT_USAGE,
                          last ? std::string{OWNER_OPTION} + " needs a name"
                               : "one owner at a time: --owner once");
        }
        name = tokens[at + 1];
        const auto first = tokens.begin() + static_cast<std::ptrdiff_t>(at);
        tokens.erase(first, first + 2);
    }
    if (found && !name.empty()) {
        return Refuse(context, EXIT_USAGE,
                      "--session and --owner name one backplane each: "
                      "give one of them");
    }
    if (const int bad = TakeIdleOption(context, tokens, target); bad != EXIT_OK) {
        return bad;
    }
    if (!found && name.empty()) {
        const std::vector<std::string> bare = Bare(tokens);
        if (!bare.empty() && bare[0] == "owner") {
            return Refuse(context, EXIT_USAGE,
                          "owner needs the backplane it owns: --session FILE or --owner NAME");
        }
        if (target.idleGiven) {
            return Refuse(context, EXIT_USAGE,
                          std::string{IDLE_OPTION} + " belongs to an owner: --session or --owner");
        }
        return HoldModules(context, tokens);
    }
    std::string error;
    if (found ? !LocateEndpoint(target.session, target.endpoint, error)
              : !LocateNamedEndpoint(name, target.endpoint, error)) {
        return Refuse(context, EXIT_UNAVAILABLE, error);
    }
    Client client(context, std::move(target));
    return client.Main(std::move(tokens));
}

} // namespace kovctl::owner
