// The owner's loop, the same on every platform: the channel and the
// process's streams are endpoint.h's and process_side.h's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "commands/interrupt.h"
#include "commands/owner_queue.h"
#include "commands/sim_library.h"
#include "commands/sim_state.h"
#include "commands/watch_step.h"
#include "frontends/dispatch.h"
#include "frontends/session_option.h"
#include "machine_lock.h"
#include "process_side.h"
#include "protocol.h"
#include "server.h"
#include "table/numbers.h"
#include "ulvex_sim.h"

namespace kovctl::owner {

namespace {

using Clock = std::chrono::steady_clock;

// The clock alone is saved at most this often.
constexpr auto CLOCK_SAVE_EVERY = std::chrono::seconds(1);
// Between two looks for other clients inside a long command.
constexpr auto YIELD_EVERY = std::chrono::milliseconds(5);
// Commands served inside another's slices, one inside the other, at most.
constexpr std::size_t MAX_NESTING = 4;
// How many errors the status answer shows; an older one is then only in the log.
constexpr std::size_t KEPT_ERRORS = 5;
constexpr long long LOG_LIMIT_BYTES = 1LL << 20U;
// Given to SendAll for one client after the other, so several that read nothing add up.
constexpr int SHUTDOWN_SEND_MS = 2000;

// One connection. Running and ClientInput point at it, so it has to outlive the command it runs:
// while running is set, Forget leaves it in place even when the peer has gone.
struct Client {
    uint64_t id = 0;
    std::unique_ptr<Stream> stream;
    // Received bytes that TakeFrame has not taken off yet, perhaps the first part of a frame.
    std::string in;
    // Bytes the channel has not accepted yet; while there are some, PollOnce also waits for the
    // stream to take more.
    std::string out;
    // Makes Probe and WaitForInput end the command. A lost connection sets it just as a Ctrl-C
    // does, and Execute clears it when the command is over.
    bool interrupt = false;
    bool closed = false;
    bool running = false;
    // This client sent END and is owed an INFO, which comes from Shutdown, or from KeepRunning
    // when the end is called off.
    bool wantsEnd = false;
    // Of its standard input, streamed to its command: what came, whether
    // it ended, whether more was asked for.
    std::string input;
    bool inputEnded = false;
    bool inputAsked = false;
};

// A command's standard output and error in the order written.
struct Chunks {
    std::vector<std::pair<uint8_t, std::string>> list;
    void Add(uint8_t stream, const char *data, std::size_t size) {
        if (size == 0) {
            return;
        }
        // Neighbouring writes to one stream are joined, as an entry becomes one OUTPUT frame: "ab"
        // and "c" to stream 1, then "x" to stream 2, make two entries and not three.
        if (!list.empty() && list.back().first == stream) {
            list.back().second.append(data, size);
        } else {
            list.emplace_back(stream, std::string(data, size));
        }
    }
};

// Standard error is written through at once, standard output in blocks:
// the error stream is tied to the output stream (as std::cerr to
// std::cout), so the two keep the order they were written in.
class ChunkBuffer : public std::streambuf {
  public:
    // Without setp the stream has no put area, so what is written reaches xsputn or overflow at
    // once and goes from there straight into the chunks.
    ChunkBuffer(Chunks &chunks, uint8_t stream, bool buffered) : chunks_(chunks), stream_(stream) {
        if (buffered) {
            setp(buffer_, buffer_ + sizeof buffer_);
        }
    }

  protected:
    int_type overflow(int_type c) override {
        // The buffered bytes go first, so that the one that found no room lands after them.
        Drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char byte = traits_type::to_char_type(c);
            chunks_.Add(stream_, &byte, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *data, std::streamsize size) override {
        // A write that would fill the buffer goes round it, after what the buffer holds. With 8000
        // of the 8192 bytes used, 191 more are copied in, while 192 go directly to the chunks.
        if (pbase() != nullptr && size < epptr() - pptr()) {
            traits_type::copy(pptr(), data, static_cast<std::size_t>(size));
            pbump(static_cast<int>(size));
            return size;
        }
        Drain();
        chunks_.Add(stream_, data, static_cast<std::size_t>(size));
        return size;
    }
    int sync() override {
        Drain();
        return 0;
    }

  private:
    void Drain() {
        if (pbase() != nullptr && pptr() != pbase()) {
            chunks_.Add(stream_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
            setp(buffer_, buffer_ + sizeof buffer_);
        }
    }

    Chunks &chunks_;
    uint8_t stream_;
    char buffer_[8192] = {};
};

// A client's command, or work that a command inside the owner queued for
// its client (local; queue names whose).
struct Queued {
    // The client by its number, not by a pointer: it may be gone when the item's turn comes, and
    // RunQueued then drops the item.
    uint64_t id = 0;
    RunRequest request;
    std::function<void()> local;
    uint64_t queue = 0;
};

// One command, or one piece of queued work, under way. It is a local variable of Execute or
// ExecuteLocal, and stack_ points at it from the push to the pop, so the two must stay paired. The
// last in stack_ is the innermost, whose code is the one now running.
struct Running {
    Client *client = nullptr;
    uint64_t queue = 0; // of queued work: whose
    std::ostream *out = nullptr;
    std::string cwd;
    Chunks chunks;
    bool stepped = false;
    WatchStep step;
};

std::string JsonText(const std::string &text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// Whether the command counts as a change of the clock alone, whose save AfterCommand may put off.
// The two output options are passed over wherever they stand, so --json sim advance and sim
// --quiet advance both count. With another option in front the command does not, and is saved
// before its answer like the rest.
bool IsClockOnly(const RunRequest &request) {
    if (request.watchStep) {
        return true;
    }
    std::vector<std::string> words;
    std::copy_if(request.argv.begin(), request.argv.end(), std::back_inserter(words),
                 [](const std::string &word) { return word != "--json" && word != "--quiet"; });
    return words.size() >= 2 && words[0] == "sim" && words[1] == "advance";
}

// Serves its clients one command at a time without a thread of its own. Run alternates between
// PollOnce, which moves bytes and turns frames into entries of queue_, and RunQueued, which runs
// them. A running command comes back in through Probe or WaitForInput, and these do the same two
// steps again, so another client's command can run inside the first one, on top of it in stack_.
// Members can therefore change during a call to RunQueued or to a command; pointers, iterators and
// the process's folder need care across it.
class Owner {
  public:
    Owner(const Context &base, const OwnerSettings &settings)
        : catalog_(base.catalog), settings_(settings), idleSeconds_(settings.idleSeconds) {}

    int Run();
    bool Probe();
    bool SaveChange(std::string &why);
    bool WaitForInput(Client &client);
    uint64_t OpenQueue();
    void PushWork(uint64_t queue, std::function<void()> work);
    void CloseQueue(uint64_t queue);
    // Null unless the innermost command is a sample of a watch. The pointer is good only until
    // that command ends, as it leads into its Running.
    WatchStep *Step() {
        return stack_.empty() || !stack_.back()->stepped ? nullptr : &stack_.back()->step;
    }

  private:
    bool Start(std::string &error);
    void Log(const std::string &message);
    void LogError(const std::string &message);
    void PollOnce(int timeoutMs);
    void Accept();
    void ReadFrom(Client &client);
    void Handle(Client &client, const Frame &frame);
    void Send(Client &client, const std::string &bytes);
    void Flush(Client &client);
    void Forget();
    void RunQueued();
    void Execute(Client &client, const RunRequest &request);
    void ExecuteLocal(Client &client, Queued &work);
    int AfterCommand(const RunRequest &request, Running &run, int code);
    bool Save();
    void SaveClockIfDue(Chunks *commandsOwn);
    void CollectStderr(Chunks &chunks);
    void CollectStderrToLog();
    void SendChunks(Running &run);
    std::string Status(bool json) const;
    void Shutdown();
    void KeepRunning();
    int TimeoutMs() const;

    const Catalog *catalog_;
    // A reference, so the settings handed to RunOwner must live as long as the owner.
    const OwnerSettings &settings_;
    unsigned idleSeconds_;
    std::unique_ptr<Listener> listener_;
    LogFile log_;
    ErrorCapture capture_;
    std::string home_;
    bool saving_ = false;       // a session to keep saved
    bool configFaulty_ = false; // ULVEX_SIM_CONFIG has a fault: no state to keep
    bool ending_ = false;
    std::string endReason_;
    uint64_t nextId_ = 1;
    uint64_t commands_ = 0;
    // By pointer, so that a Client keeps its address while others come and go.
    std::map<uint64_t, std::unique_ptr<Client>> clients_;
    std::deque<Queued> queue_;
    std::map<uint64_t, uint64_t> localQueues_; // a command's queue, its client
    // Starts at 1, since 0 stands for no queue.
    uint64_t nextQueue_ = 1;
    std::vector<Running *> stack_;
    std::time_t startedAt_ = 0;
    Clock::time_point lastActivity_ = Clock::now();
    Clock::time_point lastSave_ = Clock::now();
    Clock::time_point lastYield_ = Clock::now();
    // Set by a clock-only command and cleared by a save that succeeds; while it is set, TimeoutMs
    // keeps the wait short enough for the next save.
    bool clockDirty_ = false;
    bool endBySignal_ = false;
    std::deque<std::string> errors_;
    bool configSet_ = false;
    std::string config_;
};

// The hooks that commands call are plain functions and carry no object, so they find the owner
// here. Null outside the main loop of Run, where each hook falls back to an answer of its own.
Owner *theOwner = nullptr;

// A client's standard input as its command reads it: each read that finds
// nothing waits for what the client sends next, the owner serving its other
// clients meanwhile, so that a script's line runs as it is typed.
class ClientInput : public std::streambuf {
  public:
    ClientInput(Owner &owner, Client &client) : owner_(owner), client_(client) {}

  protected:
    int_type underflow() override {
        if (gptr() != egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        if (!owner_.WaitForInput(client_)) {
            return traits_type::eof();
        }
        // The text moves into buffer_ because the get area points at it: an INPUT frame that comes
        // later is appended to client_.input, which must not shift bytes that are still being
        // read.
        buffer_.swap(client_.input);
        client_.input.clear();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    Owner &owner_;
    Client &client_;
    std::string buffer_;
};

bool ProbeOwner() {
    return theOwner != nullptr && theOwner->Probe();
}

WatchStep *OwnerStep() {
    return theOwner == nullptr ? nullptr : theOwner->Step();
}

bool OwnerSaveChange(std::string &why) {
    // Without an owner there is nothing to save here, which counts as a success.
    return theOwner == nullptr || theOwner->SaveChange(why);
}

uint64_t OwnerOpenQueue() {
    return theOwner == nullptr ? 0 : theOwner->OpenQueue();
}

void OwnerPushWork(uint64_t queue, std::function<void()> work) {
    if (theOwner != nullptr) {
        theOwner->PushWork(queue, std::move(work));
    }
}

void OwnerCloseQueue(uint64_t queue) {
    if (theOwner != nullptr) {
        theOwner->CloseQueue(queue);
    }
}

void Owner::Log(const std::string &message) {
    log_.Write(UtcTime(std::time(nullptr)) + " owner " + std::to_string(ProcessId()) + ": " +
               message + "\n");
}

void Owner::LogError(const std::string &message) {
    Log("error: " + message);
    errors_.push_back(UtcTime(std::time(nullptr)) + ": " + message);
    if (errors_.size() > KEPT_ERRORS) {
        errors_.pop_front();
    }
}

// Takes the session, or the machine lock where there is no simulator, then listens, then opens the
// capture and the log. When it returns false, error holds the exit code as a decimal number and
// not a message, because Run reads it with std::stoi. A new way to fail must set it likewise, or
// stoi throws.
bool Owner::Start(std::string &error) {
    if (settings_.json) {
        SayStopsAsJson();
    }
    if (!settings_.session.empty()) {
        // The session is taken and laid out now, while the starting client's
        // standard streams still show what the simulator says about it.
        Context context;
        context.catalog = catalog_;
        context.out = &std::cout;
        context.err = &std::cerr;
        std::vector<std::string> words{settings_.fresh ? std::string{NEW_SESSION_OPTION}
                                                       : std::string{SESSION_OPTION},
                                       settings_.session};
        if (const int refused = TakeSessionOption(context, words); refused != EXIT_OK) {
            error = std::to_string(refused);
            return false;
        }
    } else if (!SimulatorPresent()) {
        MachineHolder holder;
        const Hold hold = TakeMachineLock(settings_.endpoint.ownerName, holder, error);
        if (hold != Hold::TAKEN) {
            std::cerr << "kovctl: "
                      << (hold == Hold::HELD ? "the modules are held by " + DescribeHolder(holder) +
                                                   "; one owner at a time holds them"
                                             : error)
                      << "\n";
            error = std::to_string(EXIT_UNAVAILABLE);
            return false;
        }
    }
    const auto now = SimCast<decltype(&ulvex_sim_now)>(FindSimFunction("ulvex_sim_now"));
    if (now != nullptr) {
        (void)now();
    }
    configFaulty_ = !PendingConfigError().empty();
    // A faulty configuration turns saving off, and Execute then ends the owner after the first
    // command it answers.
    saving_ = !settings_.session.empty() && !configFaulty_;
    // Only after the session or the lock is taken, so that a client that can connect finds an
    // owner that has it.
    listener_ = Listen(settings_.endpoint, error);
    if (!listener_) {
        std::cerr << "kovctl: " << error << "\n";
        error = std::to_string(EXIT_UNAVAILABLE);
        return false;
    }
    std::error_code failed;
    // Where the process returns to when no command runs, as each command moves it into the folder
    // of its client.
    home_ = std::filesystem::current_path(failed).string();
    if (!capture_.Open(settings_.endpoint, error) ||
        !log_.Open(settings_.endpoint.log, LOG_LIMIT_BYTES, error)) {
        std::cerr << "kovctl: " << error << "\n";
        error = std::to_string(EXIT_UNAVAILABLE);
        return false;
    }
    return true;
}

int Owner::Run() {
    std::string error;
    if (!Start(error)) {
        return std::stoi(error);
    }
    startedAt_ = std::time(nullptr);
    if (const char *config = std::getenv(ULVEX_SIM_CONFIG_VARIABLE)) {
        configSet_ = true;
        config_ = config;
    }
    Log("started for " + settings_.endpoint.key + (settings_.fresh ? " (a fresh session)" : "") +
        ", idle end after " +
        (idleSeconds_ == 0 ? std::string{"never"} : std::to_string(idleSeconds_) + " s"));
    // From here on the simulator's messages belong to the command that
    // caused them (or to the log); nothing goes to the starting terminal.
    std::cout.flush();
    std::cerr.flush();
    (void)std::fflush(nullptr);
    // Comes after the flushes above: text still in a buffer would otherwise land in the capture
    // and be sent to the first command's client.
    capture_.Install();
    // The starter stops relaying this process's output once it is told, so what is meant for it
    // must have been written by now.
    TellStarter();
    theOwner = this;
    SetInterruptProbe(&ProbeOwner);
    SetWatchStepSource(&OwnerStep);
    SetChangeSaver(&OwnerSaveChange);
    SetOwnerQueue({&OwnerOpenQueue, &OwnerPushWork, &OwnerCloseQueue});
    // Goes round a second time only when the save before the end failed and KeepRunning has called
    // the end off.
    for (;;) {
        while (!ending_) {
            PollOnce(TimeoutMs());
            RunQueued();
            const auto now = Clock::now();
            if (clockDirty_) {
                SaveClockIfDue(nullptr);
            }
            // A connected client holds the idle end off, however long it stays silent.
            if (idleSeconds_ > 0 && clients_.empty() &&
                now - lastActivity_ >= std::chrono::seconds(idleSeconds_)) {
                ending_ = true;
                endReason_ = "idle for " + std::to_string(idleSeconds_) + " s";
            }
        }
        // An end that would lose what was not saved waits for room, unless
        // the system asks for it (a signal).
        if (endBySignal_ || Save()) {
            break;
        }
        KeepRunning();
    }
    Shutdown();
    SetInterruptProbe(nullptr);
    SetWatchStepSource(nullptr);
    SetChangeSaver(nullptr);
    SetOwnerQueue({});
    theOwner = nullptr;
    return EXIT_OK;
}

// How long PollOnce may wait before something is due: the put-off save of the clock or the idle
// end, whichever is sooner. It stays at -1 when neither is pending.
int Owner::TimeoutMs() const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    long long timeout = -1;
    const auto now = Clock::now();
    if (clockDirty_) {
        // The cast cuts fractions off, so 1 ms is added: with 0.4 ms to go it gives 0 + 1 = 1,
        // where a wait of 0 would spin until the moment came. When the save is 5 ms overdue, -5 +
        // 1 is raised to 0.
        timeout = std::max<long long>(
            0, duration_cast<milliseconds>(lastSave_ + CLOCK_SAVE_EVERY - now).count() + 1);
    }
    if (idleSeconds_ > 0 && clients_.empty()) {
        const long long idle = std::max<long long>(
            0, duration_cast<milliseconds>(lastActivity_ + std::chrono::seconds(idleSeconds_) - now)
                       .count() +
                   1);
        timeout = timeout < 0 ? idle : std::min(timeout, idle);
    }
    // At most an hour, which keeps the value within an int: an idle time of 3,000,000 s would be
    // 3,000,000,000 ms and not fit. Waking early does no harm, as Run looks at the clock again.
    // The -1 passes through unchanged.
    return static_cast<int>(std::min<long long>(timeout, 60LL * 60'000));
}

// One round over the channel: wait, accept, read, write. Frames are handled here but commands are
// only queued, so no command runs during the round and the pointers gathered below stay good until
// Forget at its end.
void Owner::PollOnce(int timeoutMs) {
    std::vector<Stream *> streams;
    std::vector<bool> writing;
    std::vector<Client *> watched;
    for (const auto &entry : clients_) {
        Client &client = *entry.second;
        if (client.closed) {
            continue;
        }
        streams.push_back(client.stream.get());
        // The entries of streams, writing and watched belong together by their index.
        writing.push_back(!client.out.empty());
        watched.push_back(&client);
    }
    listener_->Wait(streams, writing, !ending_, timeoutMs);
    // An end already under way keeps its reason. Only the end set here carries endBySignal_, which
    // lets Run stop even if the session cannot be saved.
    if (const std::string why = listener_->EndRequested(); !why.empty() && !ending_) {
        ending_ = true;
        endReason_ = why;
        endBySignal_ = true;
    }
    if (!ending_) {
        Accept();
    }
    for (Client *client : watched) {
        ReadFrom(*client);
        if (!client->closed && !client->out.empty()) {
            Flush(*client);
        }
    }
    Forget();
}

void Owner::Accept() {
    for (;;) {
        bool refused = false;
        std::unique_ptr<Stream> stream = listener_->Accept(refused);
        if (refused) {
            // The folder admits only this user; a peer that is not is a fault.
            LogError("refused a client of another user");
            continue;
        }
        if (!stream) {
            return;
        }
        auto client = std::make_unique<Client>();
        client->id = nextId_++;
        client->stream = std::move(stream);
        Writer hello;
        hello.U32(static_cast<uint32_t>(ProcessId()));
        hello.U32(PROTOCOL_VERSION);
        // If this fails, Send only marks the client as closed; it still enters clients_, and
        // Forget removes it at the end of the same round.
        Send(*client, hello.Frame(Kind::INFO));
        lastActivity_ = Clock::now();
        clients_.emplace(client->id, std::move(client));
    }
}

void Owner::ReadFrom(Client &client) {
    if (!client.closed && !client.stream->Receive(client.in, 0)) {
        // Gone: what it was running ends as after a Ctrl-C.
        client.closed = true;
        client.interrupt = true;
    }
    // Runs also when the peer has just gone, for the whole frames already in client.in. An END
    // followed by a hang-up thus still counts, while a RUN is queued and later dropped by
    // RunQueued.
    for (;;) {
        bool bad = false;
        const std::optional<Frame> frame = TakeFrame(client.in, bad);
        if (bad) {
            LogError("a client sent what no kovctl sends; it is dropped");
            client.closed = true;
            client.interrupt = true;
            return;
        }
        if (!frame) {
            return;
        }
        lastActivity_ = Clock::now();
        Handle(client, *frame);
    }
}

void Owner::Handle(Client &client, const Frame &frame) {
    switch (frame.kind) {
    case Kind::RUN: {
        RunRequest request;
        if (!DecodeRun(frame.payload, request)) {
            LogError("a client sent a command that cannot be read; it is dropped");
            client.closed = true;
            return;
        }
        // Not started here, because this may be a round inside another command; RunQueued decides
        // when its turn has come.
        queue_.push_back({client.id, std::move(request), {}, 0});
        return;
    }
    case Kind::INTERRUPT:
        // With nothing running or waiting the Ctrl-C is forgotten; if it were kept, it would end
        // the client's next command. A command that still waits in queue_ does start, and its
        // first Probe tells it to end.
        client.interrupt = client.running ||
                           std::any_of(queue_.begin(), queue_.end(),
                                       [&](const auto &queued) { return queued.id == client.id; });
        return;
    case Kind::STATUS: {
        Reader reader(frame.payload);
        const bool json = reader.U8() != 0;
        Writer writer;
        writer.Text(Status(json));
        Send(client, writer.Frame(Kind::INFO));
        return;
    }
    case Kind::END:
        client.wantsEnd = true;
        if (!ending_) {
            // Nothing stops on the spot: running commands learn of it from Probe, and Run leaves
            // its loop when they have returned.
            ending_ = true;
            endReason_ = "kovctl owner end";
        }
        return;
    case Kind::INPUT: {
        // Sent once for each WANT_INPUT: what the owner holds stays bounded.
        if (!client.inputAsked) {
            LogError("a client sent input that was not asked for; it is dropped");
            client.closed = true;
            client.interrupt = true;
            return;
        }
        Reader reader(frame.payload);
        const bool ended = reader.U8() != 0;
        client.input += reader.Text();
        // The end, once told, stays set until the client's next command.
        client.inputEnded = client.inputEnded || ended;
        // The request is answered, so WaitForInput may send the next WANT_INPUT.
        client.inputAsked = false;
        return;
    }
    case Kind::SET_IDLE: {
        Reader reader(frame.payload);
        idleSeconds_ = reader.U32();
        Log("idle end now after " +
            (idleSeconds_ == 0 ? std::string{"never"} : std::to_string(idleSeconds_) + " s"));
        return;
    }
    default:
        LogError("a client sent a message of unknown kind; it is dropped");
        client.closed = true;
        return;
    }
}

void Owner::Send(Client &client, const std::string &bytes) {
    if (client.closed) {
        return;
    }
    client.out += bytes;
    Flush(client);
}

// Hands out to the channel and leaves what it does not take for a later round. A failure only
// marks the client, since callers further up may still hold a reference to it; Forget does the
// erasing.
void Owner::Flush(Client &client) {
    if (!client.stream->SendSome(client.out)) {
        client.closed = true;
        client.interrupt = true;
    }
}

void Owner::Forget() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->second->closed && !it->second->running) {
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs what may run, oldest first, until nothing is left or an end is asked for. What remains at
// an end stays in queue_: Shutdown answers it, or it runs after all when KeepRunning calls the end
// off.
void Owner::RunQueued() {
    while (!ending_) {
        // Work of a queue whose work runs already waits for it to end.
        const auto next = std::find_if(queue_.begin(), queue_.end(), [this](const Queued &item) {
            // A client's command may start at once. Queued work has to wait while a piece of the
            // same queue is anywhere in stack_, not just on top, so two pieces of one queue do not
            // overlap.
            return !item.local ||
                   std::none_of(stack_.begin(), stack_.end(),
                                [&](const Running *run) { return run->queue == item.queue; });
        });
        if (next == queue_.end()) {
            return;
        }
        // Moved out and erased before it runs: the command can come back into PollOnce and
        // RunQueued, which change queue_ and would leave next invalid.
        Queued item = std::move(*next);
        queue_.erase(next);
        const auto found = clients_.find(item.id);
        if (found == clients_.end() || found->second->closed) {
            continue;
        }
        if (item.local) {
            ExecuteLocal(*found->second, item);
        } else {
            Execute(*found->second, item.request);
        }
        Forget();
    }
}

// The queue belongs to the client of the innermost command, and what its work writes is sent
// there. With no command running there is nobody to own it, and the result is 0.
uint64_t Owner::OpenQueue() {
    if (stack_.empty()) {
        return 0;
    }
    const uint64_t queue = nextQueue_++;
    localQueues_[queue] = stack_.back()->client->id;
    return queue;
}

void Owner::PushWork(uint64_t queue, std::function<void()> work) {
    // Work for a queue that has been closed is dropped without a word.
    const auto found = localQueues_.find(queue);
    if (found != localQueues_.end()) {
        queue_.push_back({found->second, {}, std::move(work), queue});
    }
}

void Owner::CloseQueue(uint64_t queue) {
    localQueues_.erase(queue);
    // Work still waiting goes with its queue; a piece that has already started is not stopped.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [queue](const Queued &item) { return item.queue == queue; }),
                 queue_.end());
}

// Called from inside a running command, which is to end when the result is true. At most every 5
// ms it also does a round of the owner's work: it sends what the command has written so far, so
// that a long one shows its progress, reads the clients, and runs commands that wait, nested in
// this one. Between rounds it only looks at the flags, so frequent calls cost little.
bool Owner::Probe() {
    if (stack_.empty()) {
        return ending_;
    }
    const auto now = Clock::now();
    if (now - lastYield_ >= YIELD_EVERY) {
        // Set ahead of the round, so that a Probe from a command nested in it waits its 5 ms too.
        lastYield_ = now;
        Running &top = *stack_.back();
        top.out->flush();
        CollectStderr(top.chunks);
        SendChunks(top);
        PollOnce(0);
        // With 4 in stack_ the clients are still read and written to, but their commands stay in
        // queue_ until one of the four has ended.
        if (stack_.size() < MAX_NESTING) {
            RunQueued();
        }
        // A long command (an advance, the panel) changes the clock as it
        // goes: saved as a change of the clock alone, once a second (a
        // state unchanged since the last save is not written).
        top.out->flush();
        SaveClockIfDue(&top.chunks);
    }
    // Looked at after the round, which may have brought the Ctrl-C. What ran nested has been
    // popped, so the last in stack_ is the asking command again.
    return ending_ || stack_.back()->client->interrupt;
}

// Moves what the process wrote on standard error since the last call into chunks. The capture does
// not know who wrote a text; it goes to whoever takes it first. So this has to be called at each
// change of hands: before a nested command starts, when a command ends, and before a save whose
// messages are to be kept apart.
void Owner::CollectStderr(Chunks &chunks) {
    std::cerr.flush();
    (void)std::fflush(stderr);
    const std::string text = capture_.Take();
    chunks.Add(2, text.data(), text.size());
}

// A line becomes an entry of its own in the log and in errors_, so a long message can push out
// several of the errors kept for the status.
void Owner::CollectStderrToLog() {
    Chunks chunks;
    CollectStderr(chunks);
    for (const auto &[stream, text] : chunks.list) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            LogError(line);
        }
    }
}

void Owner::SendChunks(Running &run) {
    for (const auto &[stream, text] : run.chunks.list) {
        Send(*run.client, EncodeOutput(stream, text));
    }
    run.chunks.list.clear();
}

bool Owner::Save() {
    // With no session to keep, a save counts as done; callers need not ask first.
    if (!saving_) {
        return true;
    }
    const auto save =
        SimCast<decltype(&ulvex_sim_session_save)>(FindSimFunction("ulvex_sim_session_save"));
    // Set before the outcome is known: after a failure clockDirty_ stays as it was, and a clock
    // that is due is tried again a second later instead of in each round.
    lastSave_ = Clock::now();
    // A simulator without this function counts as a failed save, not as nothing to do.
    if (save == nullptr || save() != 0) {
        return false;
    }
    clockDirty_ = false;
    return true;
}

// The clock alone, saved at most once a second. The save is the owner's:
// its failure goes to the log, while what the running command said before
// it (into commandsOwn) stays the command's.
void Owner::SaveClockIfDue(Chunks *commandsOwn) {
    // Counted from the last save of whatever kind, failed ones too: 300 ms after a command's save,
    // the clock has to wait another 700.
    if (Clock::now() - lastSave_ < CLOCK_SAVE_EVERY) {
        return;
    }
    if (commandsOwn != nullptr) {
        // Taken before the save, or the command's messages would go to the log along with those of
        // the save.
        CollectStderr(*commandsOwn);
    }
    (void)Save();
    CollectStderrToLog();
}

// Whether input came; false at its end, or when the command is to end.
bool Owner::WaitForInput(Client &client) {
    if (!stack_.empty()) {
        // What the command said so far (the line before) goes out first.
        Running &top = *stack_.back();
        top.out->flush();
        CollectStderr(top.chunks);
        SendChunks(top);
    }
    // Asks once, then serves the other clients until the answer is there. As the owner has no
    // other thread, this loop is what keeps it responsive while a command waits for somebody to
    // type.
    while (client.input.empty() && !client.inputEnded && !client.closed && !client.interrupt &&
           !ending_) {
        if (!client.inputAsked) {
            client.inputAsked = true;
            Send(client, Writer{}.Frame(Kind::WANT_INPUT));
            // The Send may have found the client gone, so the conditions are looked at again
            // before a wait.
            continue;
        }
        PollOnce(TimeoutMs());
        if (stack_.size() < MAX_NESTING) {
            RunQueued();
        }
        if (clockDirty_) {
            SaveClockIfDue(nullptr);
        }
    }
    // Input that came together with its end is handed out first. After an INPUT with ended set and
    // "x", this call gives true; the next finds input empty and inputEnded set, asks for nothing
    // and gives false.
    return !client.input.empty();
}

// For a change a command inside the owner (the panel's action) answers
// itself: saved before its answer, the simulator's reason when it fails.
bool Owner::SaveChange(std::string &why) {
    if (!stack_.empty()) {
        // What the command said so far stays its own.
        stack_.back()->out->flush();
        CollectStderr(stack_.back()->chunks);
    }
    if (Save()) {
        return true;
    }
    // Into chunks of its own: the reason goes back to the caller in why, and is not sent to the
    // client a second time with the command's output.
    Chunks said;
    CollectStderr(said);
    for (const auto &[stream, text] : said.list) {
        why += text;
    }
    while (!why.empty() && why.back() == '\n') {
        why.pop_back();
    }
    if (why.empty()) {
        why = "the session cannot be saved";
    }
    return false;
}

// Saves what the command changed and gives the exit code to answer with. Called while run is still
// in stack_, so the simulator's words on a failed save are collected for this client.
int Owner::AfterCommand(const RunRequest &request, Running &run, int code) {
    if (IsClockOnly(request)) {
        clockDirty_ = true;
        // Often saves nothing, as a second must have passed since the last save; Run's loop then
        // does it later. A failure goes to the log and leaves the code alone.
        SaveClockIfDue(&run.chunks);
        return code;
    }
    // Saved before the answer: a client that has it knows its change is kept.
    if (!Save()) {
        // A command that failed by itself keeps its code; only a success is turned into a failure,
        // as the change is not kept.
        return code == EXIT_OK ? EXIT_OUTPUT_FAILED : code;
    }
    return code;
}

// Work queued by a command inside the owner: it answers for itself; what
// the simulator says meanwhile goes to its client, as the command's would.
void Owner::ExecuteLocal(Client &client, Queued &work) {
    Running run;
    run.client = &client;
    run.queue = work.queue;
    if (!stack_.empty()) {
        // A command nested in this work returns to the folder of the entry below it when it ends,
        // so the work has to carry the folder of the command it runs inside.
        run.cwd = stack_.back()->cwd;
        stack_.back()->out->flush();
        // Written before the work began, so it is the outer command's; left in the capture, it
        // would be sent to this work's client.
        CollectStderr(stack_.back()->chunks);
    }
    ChunkBuffer outBuffer(run.chunks, 1, true);
    std::ostream out(&outBuffer);
    run.out = &out;
    stack_.push_back(&run);
    try {
        work.local();
    } catch (const std::exception &failure) {
        // Must not pass further: it would unwind the command this work happens to run inside,
        // perhaps another client's, and leave a pointer to the dead run in stack_.
        LogError(std::string{"queued work failed: "} + failure.what());
    }
    out.flush();
    CollectStderr(run.chunks);
    stack_.pop_back();
    SendChunks(run);
    lastActivity_ = Clock::now();
}

// Runs one client's command in this process and answers it with its output and a DONE. The current
// folder, std::cin, descriptor 0 and standard error belong to the whole process, so they are set
// for the command and put back afterwards; a nested call finds those of the outer command and must
// leave them as they were. The refusals below skip the command and the save but take the same way
// out, so the client gets its DONE in these cases too.
void Owner::Execute(Client &client, const RunRequest &request) {
    Running run;
    run.client = &client;
    run.cwd = request.cwd;
    run.stepped = request.watchStep;
    run.step.index = request.watchIndex;
    run.step.state = request.watchState;
    if (!stack_.empty()) {
        stack_.back()->out->flush();
        CollectStderr(stack_.back()->chunks);
    }
    stack_.push_back(&run);
    client.running = true;
    ChunkBuffer outBuffer(run.chunks, 1, true);
    ChunkBuffer errBuffer(run.chunks, 2, false);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    err.tie(&out);
    run.out = &out;
    Context context;
    context.catalog = catalog_;
    context.out = &out;
    context.err = &err;
    context.inScript = request.inScript;
    int code = EXIT_OK;
    // The flag is compared as well as the text, so that a variable not set is told from one that
    // is set.
    if (request.configSet != configSet_ || request.config != config_) {
        err << "kovctl: " << settings_.endpoint.title << " runs with the "
            << ULVEX_SIM_CONFIG_VARIABLE " it started with ("
            << (configSet_ ? QuoteOperand(config_) : std::string{"unset"})
            << "), not this one; end it first (kovctl " << settings_.endpoint.option
            << " owner end)\n";
        code = EXIT_USAGE;
    } else if (std::error_code failed; std::filesystem::current_path(request.cwd, failed), failed) {
        err << "kovctl: cannot work in the folder " << request.cwd << ": " << failed.message()
            << "\n";
        code = EXIT_UNAVAILABLE;
    } else {
        std::istringstream input(request.input);
        ClientInput streamed(*this, client);
        // What an earlier command of this client left unread, or the end it met, must not reach
        // this one.
        client.input.clear();
        client.inputEnded = false;
        client.inputAsked = false;
        // Kept for each call by itself: a nested command finds the outer one's buffer here and
        // puts it back.
        std::streambuf *const before = std::cin.rdbuf();
        int savedInput = -1;
        if (request.withInput) {
            std::cin.rdbuf(request.inputStreamed ? static_cast<std::streambuf *>(&streamed)
                                                 : input.rdbuf());
            // An end of input met earlier leaves cin in a failed state, in which reads would not
            // get as far as the new buffer.
            std::cin.clear();
            if (request.inputClosed) {
                // StdinClosed looks at the descriptor and not at cin, so for a client with closed
                // input the descriptor itself has to be closed.
                savedInput = HideStdin();
            }
        }
        ++commands_;
        try {
            code = RunCommandLine(context, request.argv);
        } catch (const std::exception &failure) {
            err << "kovctl: " << failure.what() << "\n";
            LogError(std::string{"a command failed: "} + failure.what());
            code = EXIT_UNAVAILABLE;
        }
        if (request.withInput) {
            // Has to happen in this block: input and streamed are gone at its end, and cin would
            // be left pointing at a dead buffer.
            std::cin.rdbuf(before);
            std::cin.clear();
            if (savedInput >= 0) {
                RestoreStdin(savedInput);
            }
        }
        out.flush();
        // After the flush, so that messages about the save follow the command's own output, and
        // before the DONE, which carries the code it returns.
        code = AfterCommand(request, run, code);
    }
    out.flush();
    err.flush();
    CollectStderr(run.chunks);
    stack_.pop_back();
    // Back to the folder of the command this one ran inside, else home.
    std::error_code failed;
    if (!stack_.empty()) {
        // The folder may have been removed in the meantime; failed then leads to home_ below.
        std::filesystem::current_path(stack_.back()->cwd, failed);
    }
    if (stack_.empty() || failed) {
        std::filesystem::current_path(home_, failed);
    }
    client.running = false;
    client.interrupt = false;
    // Before the DONE, which ends the command for its client: output sent after it would belong to
    // nothing.
    SendChunks(run);
    DoneReply reply;
    reply.exitCode = code;
    reply.watchMore = run.step.more;
    reply.watchIntervalMs = run.step.intervalMs;
    reply.watchState = run.step.state;
    Send(client, EncodeDone(reply));
    lastActivity_ = Clock::now();
    // A faulty ULVEX_SIM_CONFIG holds no state: the next invocation starts
    // an owner with the environment it has then.
    if (configFaulty_ && !ending_) {
        ending_ = true;
        endReason_ = "the backplane's configuration is faulty";
    }
}

std::string Owner::Status(bool json) const {
    const std::time_t now = std::time(nullptr);
    const std::string idle =
        idleSeconds_ == 0 ? std::string{"never"} : std::to_string(idleSeconds_) + " s";
    if (json) {
        std::string errors = "[";
        for (const std::string &error : errors_) {
            // The text begins as "[", so its size is above 1 only from the second entry on, and
            // the first gets no comma.
            errors += (errors.size() > 1 ? "," : "") + JsonText(error);
        }
        return "{\"running\":true,\"session\":" + JsonText(settings_.endpoint.key) +
               ",\"pid\":" + std::to_string(ProcessId()) +
               ",\"since\":" + JsonText(UtcTime(startedAt_)) +
               ",\"clients\":" + std::to_string(clients_.size()) +
               ",\"commands\":" + std::to_string(commands_) +
               ",\"idle_end_s\":" + std::to_string(idleSeconds_) +
               ",\"log\":" + JsonText(settings_.endpoint.log) +
               ",\"socket\":" + JsonText(settings_.endpoint.socket) + ",\"last_errors\":" + errors +
               "]}\n";
    }
    std::string text = (settings_.session.empty() ? settings_.endpoint.key
                                                  : "owner of " + settings_.endpoint.key) +
                       ": process " + std::to_string(ProcessId()) + ", since " +
                       UtcTime(startedAt_) + " (" + std::to_string(now - startedAt_) + " s)\n";
    text += "clients: " + std::to_string(clients_.size()) + " connected (this one included), " +
            std::to_string(commands_) + " commands run\n";
    text += "idle end: " +
            (idleSeconds_ == 0 ? std::string{"never"} : "after " + idle + " without a client") +
            "\n";
    text += "log: " + settings_.endpoint.log + "\n";
    if (errors_.empty()) {
        text += "last errors: none\n";
    } else {
        text += "last errors:\n";
        for (const std::string &error : errors_) {
            text += "  " + error + "\n";
        }
    }
    return text;
}

// Calls off an end whose save failed. Clients stay connected, commands left in queue_ run in the
// next round, and the state lives on in this process.
void Owner::KeepRunning() {
    CollectStderrToLog();
    LogError("not ended (" + endReason_ +
             "): the session cannot be saved, and ending would lose what was not");
    for (auto &[id, client] : clients_) {
        if (client->wantsEnd) {
            // The request is answered with this refusal; left set, a later end for another reason
            // would send this client a second answer.
            client->wantsEnd = false;
            Writer writer;
            // 0 for not saved, the field that Shutdown fills in the same place.
            writer.U8(0);
            writer.Text("the session cannot be saved (see the owner's log " +
                        settings_.endpoint.log +
                        "); the owner goes on so that nothing is lost: make room, then end it "
                        "again");
            Send(*client, writer.Frame(Kind::INFO));
        }
    }
    ending_ = false;
    // Starts the idle time afresh. Otherwise an idle end would be due again at once, and the loop
    // would try the failing save without a pause.
    lastActivity_ = Clock::now();
}

// Saves, stops listening, then answers everybody who still waits for something. After an end that
// was not asked for by a signal, Run has saved once already; after a signal this is the only save,
// and its failure no longer holds the end up.
void Owner::Shutdown() {
    Log("ending: " + endReason_);
    const bool saved = Save();
    CollectStderrToLog();
    listener_->Close();
    for (const Queued &item : queue_) {
        const auto found = clients_.find(item.id);
        // A command that did not get its turn is answered with an error and a DONE, or its client
        // would wait for a result that cannot come. Queued work has no DONE of its own and is just
        // dropped.
        if (found != clients_.end() && !item.local) {
            Send(*found->second, EncodeOutput(2, "kovctl: the owner ended (" + endReason_ +
                                                     ") before the command ran; run it again\n"));
            DoneReply reply;
            reply.exitCode = EXIT_UNAVAILABLE;
            Send(*found->second, EncodeDone(reply));
        }
    }
    queue_.clear();
    for (auto &[id, client] : clients_) {
        if (client->wantsEnd) {
            Writer writer;
            // Save also gives true where there is no session to keep, so 1 covers that case with
            // an empty text.
            writer.U8(saved ? 1 : 0);
            writer.Text(saving_ && !saved ? "the last save failed (see the owner's log " +
                                                settings_.endpoint.log + ")"
                                          : "");
            Send(*client, writer.Frame(Kind::INFO));
        }
        // What is still to go, sent before the process ends; a client that
        // reads nothing (stopped, say) gets a moment, not the owner's end.
        if (!client->closed) {
            (void)client->stream->SendAll(client->out, SHUTDOWN_SEND_MS);
        }
    }
    Log(saved ? "ended; the session is saved" : "ended; the last save failed");
}

} // namespace

int RunOwner(const Context &base, const OwnerSettings &settings) {
    // Before the owner takes a session or a lock, so that an end asked for during the start is not
    // missed.
    if (std::string error; !CatchEndSignals(error)) {
        std::cerr << "kovctl: cannot start an owner: " << error << "\n";
        return EXIT_UNAVAILABLE;
    }
    Owner owner(base, settings);
    return owner.Run();
}

} // namespace kovctl::owner
