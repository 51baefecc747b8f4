#include "http_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <istream>
#include <list>
#include <optional>

#if defined(_WIN32)
#include <boost/asio/post.hpp>
#include <windows.h>
#else
#include <boost/asio/posix/stream_descriptor.hpp>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "assets.h"
#include "commands/interrupt.h"
#include "results/json.h"

namespace kovctl::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr char SECURITY_POLICY[] =
    "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

// The clock moves and the end is looked for this often; live updates go
// out at the rate asked for, at most this often.
constexpr auto CLOCK_PERIOD = std::chrono::milliseconds(20);
// Inside a long command (a step, a pulse, another client's command in an
// owner) requests are answered at most this often, between its slices.
constexpr auto SLICE_POLL_PERIOD = std::chrono::milliseconds(5);

class Session;

} // namespace

struct HttpServer::State {
    // Set as the server is destroyed: the sessions that the loop's pending
    // work still holds end then, after the lists below are gone.
    bool closing = false;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::chrono::steady_clock::time_point lastTick;
    std::chrono::steady_clock::time_point nextPush;
    const ServerLimits *limits = nullptr;
    AccessPolicy *policy = nullptr;
    Panel *panel = nullptr;
    std::ostream *out = nullptr;
    // Connections that have shown no credential yet, the oldest first, and
    // how many have.
    std::list<std::weak_ptr<Session>> unauthenticated;
    unsigned authenticated = 0;
    // Sessions that hold an event stream open.
    std::list<std::weak_ptr<Session>> streams;
    // Requests answered between a long command's slices: when last, and
    // whether that is going on now.
    std::chrono::steady_clock::time_point lastSlicePoll;
    bool slicePolling = false;
};

namespace {

std::string_view View(beast::string_view text) {
    return {text.data(), text.size()};
}

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response MakeResponse(unsigned version, const Reply &reply) {
    Response response{static_cast<http::status>(reply.status), version};
    response.set(http::field::server, "kovctl");
    response.set(http::field::content_type, reply.contentType);
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.set("Content-Security-Policy", SECURITY_POLICY);
    response.body() = reply.body;
    response.prepare_payload();
    return response;
}

Response JsonResponse(unsigned version, unsigned status, const std::string &body) {
    return MakeResponse(version, {status, "application/json", body});
}

// The code of {"code":"..."}, the body the page sends to exchange it.
std::string_view CodeOf(std::string_view body) {
    const size_t key = body.find("\"code\"");
    const size_t open = body.find('"', body.find(':', key == std::string_view::npos ? 0 : key));
    if (key == std::string_view::npos || open == std::string_view::npos) {
        return {};
    }
    const size_t close = body.find('"', open + 1);
    return close == std::string_view::npos ? std::string_view{}
                                           : body.substr(open + 1, close - open - 1);
}

std::string LinksJson(const std::vector<std::string> &links) {
    std::string json = "{\"links\":[";
    for (size_t i = 0; i < links.size(); ++i) {
        json += (i == 0 ? "" : ",") + JsonString(links[i]);
    }
    return json + "]}";
}

constexpr char SPENT_MESSAGE[] =
    "this link was used already or is older than 5 minutes: a link opens the panel once. Get a "
    "new one with kovctl serve --link (and serve's --port and --token-file), or type n and Enter "
    "where kovctl serve runs";

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, HttpServer::State &state)
        : stream_(std::move(socket)), state_(state) {}
    ~Session() {
        if (state_.closing) {
            return;
        }
        Unlist();
        if (authenticated_) {
            --state_.authenticated;
        }
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // A new connection takes an unauthenticated slot, the oldest one's when
    // they are all taken.
    void Start() {
        // Each one leaves the list as it ends, so all in it are alive.
        auto &waiting = state_.unauthenticated;
        if (waiting.size() >= state_.limits->unauthenticated) {
            if (const auto oldest = waiting.front().lock()) {
                oldest->Drop();
            }
        }
        waiting.push_back(weak_from_this());
        listed_ = std::prev(waiting.end());
        Read();
    }

    // Sends one event unless the last one is still on its way: a slow
    // reader misses updates rather than making the server queue them.
    void Push(const std::shared_ptr<const std::string> &event) {
        if (writing_) {
            return;
        }
        writing_ = true;
        asio::async_write(stream_.socket(), asio::buffer(*event),
                          [self = shared_from_this(), event](beast::error_code error, size_t) {
                              self->writing_ = false;
                              if (error) {
                                  self->Close();
                              }
                          });
    }

  private:
    void Unlist() {
        if (listed_) {
            state_.unauthenticated.erase(*listed_);
            listed_.reset();
        }
    }

    void Drop() {
        Unlist();
        Close();
    }

    // False when every slot for connections with a credential is taken.
    bool Authenticate() {
        if (authenticated_) {
            return true;
        }
        if (state_.authenticated + state_.limits->unauthenticated >= state_.limits->connections) {
            return false;
        }
        Unlist();
        authenticated_ = true;
        ++state_.authenticated;
        return true;
    }

    void Read() {
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(state_.limits->headerBytes));
        parser_->body_limit(state_.limits->bodyBytes);
        stream_.expires_after(std::chrono::seconds(
            authenticated_ ? state_.limits->readSeconds : state_.limits->unauthenticatedSeconds));
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::connection_reset ||
            error == asio::error::eof) {
            Close();
            return;
        }
        if (error == http::error::header_limit) {
            Refuse(ErrorReply(431, "too-large", "the request's headers exceed 8 KiB"), 11);
            return;
        }
        if (error == http::error::body_limit) {
            Refuse(ErrorReply(413, "too-large", "the request body exceeds 16 KiB"), 11);
            return;
        }
        if (error) {
            Refuse(ErrorReply(400, "bad-request", "malformed HTTP request"), 11);
            return;
        }
        Handle(parser_->release());
    }

    void Handle(Request request) {
        const std::string target{request.target()};
        const std::string method{request.method_string()};
        const RequestHeaders headers{method,
                                     target,
                                     View(request[http::field::host]),
                                     View(request[http::field::origin]),
                                     View(request[http::field::authorization]),
                                     View(request["Sec-Fetch-Site"]),
                                     View(request[http::field::content_type])};
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        if (method != "GET" && method != "POST") {
            Send(MakeResponse(version, ErrorReply(405, "method", "only GET and POST are served")),
                 false);
            return;
        }
        const Verdict verdict = state_.policy->Check(headers);
        if (verdict.status != 200) {
            Send(MakeResponse(version, ErrorReply(verdict.status, "refused", verdict.message)),
                 false);
            return;
        }
        if (verdict.authenticated && !Authenticate()) {
            Send(MakeResponse(version,
                              ErrorReply(503, "busy", "too many connections; try again shortly")),
                 false);
            return;
        }
        const std::string_view path = TargetPath(target);
        if (path == EXCHANGE_PATH) {
            Exchange(version, method, request.body(), keepAlive);
            return;
        }
        if (path == "/api/link" && method == "POST") {
            Send(JsonResponse(version, 200, LinksJson(state_.policy->NewLinks())), keepAlive);
            return;
        }
        if (path == "/api/events" && method == "GET") {
            OpenStream(version);
            return;
        }
        if (path.substr(0, 5) == "/api/") {
            state_.panel->Handle(
                method, target, request.body(),
                [self = shared_from_this(), version, keepAlive](const Reply &reply) {
                    self->Send(MakeResponse(version, reply), keepAlive);
                });
            return;
        }
        const Asset *asset = method == "GET" ? FindAsset(path) : nullptr;
        if (asset == nullptr) {
            Send(MakeResponse(version, ErrorReply(404, "not-found", "no such page")), keepAlive);
            return;
        }
        const std::string code = QueryValue(target, "code");
        if (asset == FindAsset("/") && !code.empty() &&
            state_.policy->Code(code) == CodeState::SPENT) {
            const Asset *spent = FindAsset("/spent.html");
            Send(MakeResponse(version,
                              {410, std::string{spent->contentType}, std::string{spent->data}}),
                 keepAlive);
            return;
        }
        Send(
            MakeResponse(version, {200, std::string{asset->contentType}, std::string{asset->data}}),
            keepAlive);
    }

    // POST /api/session {"code": CODE}: the code is spent, the tab gets its
    // credential.
    void Exchange(unsigned version, const std::string &method, const std::string &body,
                  bool keepAlive) {
        if (method != "POST") {
            Send(MakeResponse(version, ErrorReply(405, "method", "this path takes POST")),
                 keepAlive);
            return;
        }
        const std::string credential = state_.policy->Exchange(CodeOf(body));
        if (credential.empty()) {
            Send(MakeResponse(version, ErrorReply(410, "spent", SPENT_MESSAGE)), keepAlive);
            return;
        }
        Send(JsonResponse(version, 200, "{\"credential\":" + JsonString(credential) + "}"),
             keepAlive);
    }

    void OpenStream(unsigned version) {
        state_.streams.remove_if([](const std::weak_ptr<Session> &s) { return s.expired(); });
        if (state_.streams.size() >= state_.limits->eventStreams) {
            Send(MakeResponse(version, ErrorReply(503, "busy", "too many event streams open")),
                 false);
            return;
        }
        stream_.expires_never();
        auto header = std::make_shared<const std::string>(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n"
            "retry: 2000\n\n");
        state_.streams.push_back(weak_from_this());
        Push(header);
        // Reading on detects the peer closing; anything it sends is ignored.
        Drain();
    }

    void Drain() {
        stream_.socket().async_read_some(
            asio::buffer(drain_), [self = shared_from_this()](beast::error_code error, size_t) {
                if (error) {
                    self->Close();
                } else {
                    self->Drain();
                }
            });
    }

    void Send(Response response, bool keepAlive) {
        response.keep_alive(keepAlive);
        auto message = std::make_shared<Response>(std::move(response));
        stream_.expires_after(std::chrono::seconds(state_.limits->readSeconds));
        http::async_write(
            stream_, *message,
            [self = shared_from_this(), message, keepAlive](beast::error_code error, size_t) {
                if (error || !keepAlive) {
                    self->Close();
                } else {
                    self->Read();
                }
            });
    }

    void Refuse(const Reply &reply, unsigned version) { Send(MakeResponse(version, reply), false); }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    HttpServer::State &state_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::array<char, 512> drain_{};
    bool writing_ = false;
    bool authenticated_ = false;
    std::optional<std::list<std::weak_ptr<Session>>::iterator> listed_;
};

void Accept(HttpServer::State &state) {
    state.acceptor.async_accept([&state](beast::error_code error, tcp::socket socket) {
        if (!error) {
            std::make_shared<Session>(std::move(socket), state)->Start();
        }
        if (state.acceptor.is_open()) {
            Accept(state);
        }
    });
}

void PushLive(HttpServer::State &state) {
    state.streams.remove_if([](const std::weak_ptr<Session> &s) { return s.expired(); });
    if (state.streams.empty()) {
        return;
    }
    auto event = std::make_shared<const std::string>("data: " + state.panel->LiveJson() + "\n\n");
    for (const std::weak_ptr<Session> &stream : state.streams) {
        if (const auto session = stream.lock()) {
            session->Push(event);
        }
    }
}

void PushIfDue(HttpServer::State &state, std::chrono::steady_clock::time_point now) {
    if (now >= state.nextPush) {
        const auto period = std::chrono::microseconds(1'000'000 / state.limits->updatesPerSecond);
        state.nextPush = std::max(state.nextPush + period, now);
        PushLive(state);
    }
}

HttpServer::State *servingState = nullptr;

// Between a long command's slices: the requests that have come meanwhile
// are answered (a step or pulse they ask for waits its turn in the panel's
// jobs), and the live values go out at their rate. The clock does not move
// here: its tick is the one running, further down the stack.
void AnswerBetweenSlices() {
    HttpServer::State *const state = servingState;
    const auto now = std::chrono::steady_clock::now();
    // Never inside a handler of the loop (a request's own command): the
    // loop runs one handler at a time.
    if (state == nullptr || state->slicePolling || now - state->lastSlicePoll < SLICE_POLL_PERIOD ||
        state->io.get_executor().running_in_this_thread()) {
        return;
    }
    state->slicePolling = true;
    state->lastSlicePoll = now;
    state->io.poll();
    PushIfDue(*state, std::chrono::steady_clock::now());
    state->slicePolling = false;
}

// The end is looked for here, between slices of the clock: the signal
// handler only sets the flag, and no slice holds the loop for long. It runs
// outside the loop's handlers, so that the requests a long command's slices
// answer (a poll of the loop) are not answered inside one of them.
void Tick(HttpServer::State &state) {
    if (!Interrupted()) {
        const auto now = std::chrono::steady_clock::now();
        state.panel->Tick(static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - state.lastTick).count()));
        state.lastTick = now;
        PushIfDue(state, now);
    }
    if (Interrupted()) {
        state.io.stop();
    }
}

void PrintLinks(std::ostream &out, const std::vector<std::string> &links) {
    for (const std::string &link : links) {
        out << "open " << link << "\n";
    }
    out << std::flush;
}

#if defined(_WIN32)
// A line "n" at the console: a new link, for another tab or browser. The
// console is read by a thread of its own (a console handle cannot be
// waited on with the sockets), which hands each line to the server's loop;
// the end of the process ends it.
DWORD WINAPI ReadKeys(void *context) {
    auto &state = *static_cast<HttpServer::State *>(context);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    std::array<char, 64> chunk{};
    DWORD got = 0;
    while (ReadFile(input, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) !=
               FALSE &&
           got > 0) {
        for (DWORD i = 0; i < got; ++i) {
            const char c = chunk.at(i);
            if (c != '\n') {
                if (c != '\r' && line.size() < 16) {
                    line += c;
                }
                continue;
            }
            if (line == "n") {
                asio::post(state.io,
                           [&state] { PrintLinks(*state.out, state.policy->NewLinks()); });
            }
            line.clear();
        }
    }
    return 0;
}
#else
// A line "n" at the terminal: a new link, for another tab or browser.
void ReadKeys(HttpServer::State &state, asio::posix::stream_descriptor &input,
              asio::streambuf &buffer) {
    asio::async_read_until(input, buffer, '\n',
                           [&state, &input, &buffer](beast::error_code error, size_t) {
                               if (error) {
                                   return; // end of input: no more keys
                               }
                               std::istream lines{&buffer};
                               std::string line;
                               std::getline(lines, line);
                               if (line == "n") {
                                   PrintLinks(*state.out, state.policy->NewLinks());
                               }
                               ReadKeys(state, input, buffer);
                           });
}
#endif

} // namespace

HttpServer::HttpServer() : state_(std::make_unique<State>()) {}
HttpServer::~HttpServer() {
    state_->closing = true;
}

bool HttpServer::Bind(const std::string &address, uint16_t port, std::string &error) {
    beast::error_code code;
    std::string bare = address == "localhost" ? "127.0.0.1" : address;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    const auto ip = asio::ip::make_address(bare, code);
    if (code) {
        error = "not an IP address: " + address;
        return false;
    }
    const tcp::endpoint endpoint{ip, port};
    state_->acceptor.open(endpoint.protocol(), code);
#if defined(_WIN32)
    // Without it another program may bind the same port and take over
    // connections meant for this one.
    if (!code) {
        using ExclusiveAddress =
            asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
        state_->acceptor.set_option(ExclusiveAddress(true), code);
    }
#else
    // Rebinding a port whose last connections linger; on Windows the same
    // option would let another program take the port over.
    if (!code) {
        state_->acceptor.set_option(asio::socket_base::reuse_address(true), code);
    }
#endif
    if (!code) {
        state_->acceptor.bind(endpoint, code);
    }
    if (!code) {
        state_->acceptor.listen(asio::socket_base::max_listen_connections, code);
    }
    if (code) {
        error =
            "cannot listen on " + address + " port " + std::to_string(port) + ": " + code.message();
        return false;
    }
    return true;
}

uint16_t HttpServer::Port() const {
    beast::error_code code;
    return state_->acceptor.local_endpoint(code).port();
}

void HttpServer::Run(const ServerLimits &limits, AccessPolicy &policy, Panel &panel,
                     std::ostream &out, bool keys) {
    state_->limits = &limits;
    state_->policy = &policy;
    state_->panel = &panel;
    state_->out = &out;
    CatchEndRequests();
    state_->lastTick = std::chrono::steady_clock::now();
    state_->nextPush = state_->lastTick;
    Accept(*state_);
#if !defined(_WIN32)
    asio::posix::stream_descriptor input{state_->io};
    asio::streambuf buffer{1024};
    // The terminal's flags are the shell's too: Asio makes the descriptor
    // non-blocking, and they are put back at the end. In the background a
    // read of the terminal fails instead of stopping the server.
    const int terminalFlags = keys ? ::fcntl(STDIN_FILENO, F_GETFL) : -1;
    if (keys) {
        static_cast<void>(std::signal(SIGTTIN, SIG_IGN));
        input.assign(::dup(STDIN_FILENO));
        ReadKeys(*state_, input, buffer);
    }
#else
    if (keys) {
        const HANDLE reader = CreateThread(nullptr, 0, &ReadKeys, state_.get(), 0, nullptr);
        if (reader != nullptr) {
            CloseHandle(reader);
        }
    }
#endif
    servingState = state_.get();
    SetSliceHook(&AnswerBetweenSlices);
    // The loop ends by stop() alone, never for want of work.
    const auto keep = asio::make_work_guard(state_->io);
    while (!state_->io.stopped()) {
        state_->io.run_for(CLOCK_PERIOD);
        Tick(*state_);
    }
    SetSliceHook(nullptr);
    servingState = nullptr;
#if !defined(_WIN32)
    if (terminalFlags != -1) {
        static_cast<void>(::fcntl(STDIN_FILENO, F_SETFL, terminalFlags));
    }
#endif
}

} // namespace kovctl::serve
