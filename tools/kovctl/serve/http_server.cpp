#include "http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <csignal>
#include <list>
#include <optional>

#include "commands/interrupt.h"
#include "assets.h"

namespace kovctl::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr char SECURITY_POLICY[] =
    "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

class Session;

} // namespace

struct HttpServer::State {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    const ServerLimits *limits = nullptr;
    const AccessPolicy *policy = nullptr;
    Panel *panel = nullptr;
    unsigned connections = 0;
    // Sessions that hold an event stream open.
    std::list<std::weak_ptr<Session>> streams;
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

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, HttpServer::State &state)
        : stream_(std::move(socket)), state_(state) {
        ++state_.connections;
    }
    ~Session() { --state_.connections; }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void Start() {
        if (state_.connections > state_.limits->connections) {
            Refuse(ErrorReply(503, "busy", "too many connections; try again shortly"), 11);
            return;
        }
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
    void Read() {
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(state_.limits->headerBytes));
        parser_->body_limit(state_.limits->bodyBytes);
        stream_.expires_after(std::chrono::seconds(state_.limits->readSeconds));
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
                                     View(request[http::field::cookie]),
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
        const std::string_view path = TargetPath(target);
        if (path == "/api/events" && method == "GET") {
            OpenStream(version);
            return;
        }
        if (path.substr(0, 5) == "/api/") {
            Response response =
                MakeResponse(version, state_.panel->Handle(method, target, request.body()));
            Send(std::move(response), keepAlive);
            return;
        }
        const Asset *asset = method == "GET" ? FindAsset(path) : nullptr;
        if (asset == nullptr) {
            Send(MakeResponse(version, ErrorReply(404, "not-found", "no such page")), keepAlive);
            return;
        }
        if (verdict.tokenFromQuery) {
            // Into the cookie, and out of the address bar and the history.
            Response response =
                MakeResponse(version, {303, "text/plain", "see " + std::string{path}});
            response.set(http::field::location, std::string{path});
            response.set(http::field::set_cookie, state_.policy->CookieHeader());
            Send(std::move(response), keepAlive);
            return;
        }
        Send(
            MakeResponse(version, {200, std::string{asset->contentType}, std::string{asset->data}}),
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

void Tick(HttpServer::State &state, asio::steady_timer &timer,
          std::chrono::steady_clock::time_point last) {
    const auto period = std::chrono::microseconds(1'000'000 / state.limits->updatesPerSecond);
    timer.expires_at(last + period);
    timer.async_wait([&state, &timer, last](beast::error_code error) {
        if (error) {
            return;
        }
        // In a session's owner the client's Ctrl-C arrives here, and the
        // owner serves its other clients meanwhile.
        if (Interrupted()) {
            state.io.stop();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        state.panel->Tick(static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - last).count()));
        state.streams.remove_if([](const std::weak_ptr<Session> &s) { return s.expired(); });
        if (!state.streams.empty()) {
            auto event =
                std::make_shared<const std::string>("data: " + state.panel->LiveJson() + "\n\n");
            for (const std::weak_ptr<Session> &stream : state.streams) {
                if (const auto session = stream.lock()) {
                    session->Push(event);
                }
            }
        }
        Tick(state, timer, now);
    });
}

} // namespace

HttpServer::HttpServer() : state_(std::make_unique<State>()) {}
HttpServer::~HttpServer() = default;

bool HttpServer::Bind(const std::string &address, uint16_t port, std::string &error) {
    beast::error_code code;
    const auto ip = asio::ip::make_address(address == "localhost" ? "127.0.0.1" : address, code);
    if (code) {
        error = "not an IP address: " + address;
        return false;
    }
    const tcp::endpoint endpoint{ip, port};
    state_->acceptor.open(endpoint.protocol(), code);
#if !defined(_WIN32)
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

void HttpServer::Run(const ServerLimits &limits, const AccessPolicy &policy, Panel &panel) {
    state_->limits = &limits;
    state_->policy = &policy;
    state_->panel = &panel;
    asio::signal_set signals{state_->io, SIGINT, SIGTERM};
    signals.async_wait([this](beast::error_code, int) { state_->io.stop(); });
    asio::steady_timer timer{state_->io};
    Tick(*state_, timer, std::chrono::steady_clock::now());
    Accept(*state_);
    state_->io.run();
}

} // namespace kovctl::serve
