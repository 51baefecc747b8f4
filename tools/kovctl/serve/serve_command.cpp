// The table's headers first: windows.h (which Asio includes on Windows)
// defines OPTIONAL.
#include "commands/sim_library.h"
#include "results/output.h"
#include "serve/access.h"
#include "serve/http_server.h"
#include "serve/panel.h"
#include "serve/serve.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kovctl::serve {

namespace {

// The option row below uses this same constant as the fallback of --port, so a serve and a later
// serve --link that both leave the port out meet at 8080.
constexpr uint16_t DEFAULT_PORT = 8080;
constexpr unsigned MAX_RATE = 50;

// ParseOptions overwrites each field here but bind, which keeps its default unless --bind gives a
// text. An empty tokenFile means that no token file is written, and none removed at the end.
struct Options {
    std::string bind = "127.0.0.1";
    uint16_t port = DEFAULT_PORT;
    unsigned rate = ServerLimits{}.updatesPerSecond;
    bool allowRemote = false;
    bool allowRemoteWrites = false;
    bool readOnly = false;
    bool exclusive = false;
    bool link = false;
    std::string tokenFile;
};

// The options as the row took them (ranges checked there).
std::string ParseOptions(const Values &values, Options &options) {
    // A flag has no value of its own, so a nonzero option value means that it was given. The names
    // here must match those in OPTIONS below.
    options.allowRemote = values.OptionValue("--allow-remote") != 0;
    options.allowRemoteWrites = values.OptionValue("--allow-remote-writes") != 0;
    options.readOnly = values.OptionValue("--read-only") != 0;
    options.exclusive = values.OptionValue("--exclusive") != 0;
    options.link = values.OptionValue("--link") != 0;
    options.tokenFile = values.OptionText("--token-file");
    if (const std::string bind = values.OptionText("--bind"); !bind.empty()) {
        options.bind = bind;
    }
    // The cast loses nothing, since the row caps --port at UINT16_MAX. With 0 the system picks the
    // port, so code after Bind must ask the server for the number instead of using this field.
    options.port = static_cast<uint16_t>(values.OptionValue("--port"));
    options.rate = static_cast<unsigned>(values.OptionValue("--rate"));
    // From here on combinations are judged. The text returned is the message of a usage error, and
    // an empty one means the options are accepted.
    if (options.allowRemoteWrites && !options.allowRemote) {
        return "--allow-remote-writes needs --allow-remote";
    }
    if (options.link && options.tokenFile.empty()) {
        return "--link needs --token-file FILE, the file the running kovctl serve wrote";
    }
    // This holds for --link too, as the options are checked before Serve branches: a new link from
    // a server on a non-loopback address needs --allow-remote again.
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

#if defined(_WIN32)
// The addresses of this machine as its name resolves.
std::vector<std::string> MachineAddresses(bool ipv6) {
    // A failure of either lookup gives an empty list, not an error; Links then has at most the
    // machine's name to show.
    std::vector<std::string> found;
    std::array<char, 256> name{};
    if (gethostname(name.data(), static_cast<int>(name.size())) != 0) {
        return found;
    }
    addrinfo hints{};
    hints.ai_family = ipv6 ? AF_UNSPEC : AF_INET;
    // Without a socket type the resolver would list an address once for each type it knows.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &list) != 0) {
        return found;
    }
    for (const addrinfo *at = list; at != nullptr; at = at->ai_next) {
        std::array<char, NI_MAXHOST> text{};
        // NI_NUMERICHOST asks for the digits of the address, so no reverse name lookup takes
        // place.
        if (getnameinfo(at->ai_addr, static_cast<int>(at->ai_addrlen), text.data(),
                        static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) == 0) {
            found.emplace_back(text.data());
        }
    }
    freeaddrinfo(list);
    return found;
}
#else
// The address of every interface, the loopback ones left out.
std::vector<std::string> MachineAddresses(bool ipv6) {
    std::vector<std::string> found;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs *at = list; at != nullptr; at = at->ifa_next) {
        const sockaddr *address = at->ifa_addr;
        // An interface without an address has a null ifa_addr, and other families, such as Linux's
        // packet addresses, appear in the same list. The null test must come first, since the
        // others read through the pointer.
        if (address == nullptr ||
            (address->sa_family != AF_INET && address->sa_family != AF_INET6) ||
            (address->sa_family == AF_INET6 && !ipv6)) {
            continue;
        }
        std::array<char, NI_MAXHOST> text{};
        // A plain sockaddr does not portably carry its length, so the length follows from the
        // family.
        const socklen_t size =
            address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(address, size, text.data(), text.size(), nullptr, 0, NI_NUMERICHOST) == 0 &&
            !IsLoopbackAddress(text.data())) {
            found.emplace_back(text.data());
        }
    }
    freeifaddrs(list);
    return found;
}
#endif

// The addresses to print: the bound one, or for any address (0.0.0.0,
// ::) the machine's name and the address of each interface, which another
// machine can open.
std::vector<std::string> Links(const std::string &bind, uint16_t port) {
    const std::string suffix = ":" + std::to_string(port) + "/";
    if (bind != "0.0.0.0" && bind != "::" && bind != "[::]") {
        return {"http://" + UrlHost(bind) + suffix};
    }
    std::vector<std::string> links;
    std::array<char, 256> name{};
    // The name comes first in the list. If it cannot be had or is empty, the numeric addresses
    // below still make links.
    if (gethostname(name.data(), name.size()) == 0 && name.front() != '\0') {
        links.push_back("http://" + std::string{name.data()} + suffix);
    }
    for (const std::string &address : MachineAddresses(bind != "0.0.0.0")) {
        // A link-local address needs its interface's name, which a URL cannot carry.
        if (address.rfind("fe80:", 0) == 0) {
            continue;
        }
        const std::string link = "http://" + UrlHost(address) + suffix;
        // Two interfaces or resolver entries can give the same address, which is to be printed
        // once; the order found is kept.
        if (std::find(links.begin(), links.end(), link) == links.end()) {
            links.push_back(link);
        }
    }
    return links;
}

// The token for scripts, in a file made anew that only this user can
// read; false when it cannot be made.
bool WriteTokenFile(const std::string &path, const std::string &token) {
#if defined(_WIN32)
    HANDLE process = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process) == FALSE) {
        return false;
    }
    // TOKEN_USER holds a pointer to the SID, which lies in this same buffer behind the structure.
    // The buffer must therefore live until the SID has been turned into text.
    std::array<unsigned char, 256> user{};
    DWORD size = 0;
    const BOOL gotUser = GetTokenInformation(process, TokenUser, user.data(),
                                             static_cast<DWORD>(user.size()), &size);
    CloseHandle(process);
    char *sid = nullptr;
    if (gotUser == FALSE ||
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid, &sid) ==
            FALSE) {
        return false;
    }
    // Full access for this user alone; nothing inherited from the folder.
    const std::string sddl = std::string{"D:P(A;;FA;;;"} + sid + ")";
    // The text was copied into sddl above, so the system's buffer can go. It and the descriptor
    // below are allocated by the system and must be released with LocalFree.
    LocalFree(sid);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
            sddl.c_str(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr) == FALSE) {
        return false;
    }
    // CreateFile ignores the security descriptor when it opens a file that exists. Hence the old
    // file is deleted, and CREATE_NEW fails if one is still there. The result of the delete needs
    // no check for that reason.
    DeleteFileA(path.c_str());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(attributes.lpSecurityDescriptor);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::string text = token + "\n";
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return wrote != FALSE && written == text.size();
#else
    // Made anew (O_EXCL, no link followed), so no one else's file or link
    // at the path is written through.
    static_cast<void>(::unlink(path.c_str()));
    // If the unlink above failed for a file that exists, O_EXCL makes this fail too. Mode 0600
    // applies from the moment of creation, so there is no time in which others could open the
    // file, as there would be with a later chmod.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string text = token + "\n";
    const bool wrote = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first so that it runs after a short write as well; the other way round the
    // descriptor would stay open. Its result counts because some file systems report a failed
    // write there.
    return ::close(fd) == 0 && wrote;
#endif
}

// serve --link: asks the running server for a new link with the token of
// its token file, and prints it.
int PrintNewLink(Context &context, const Options &options) {
    // A file that cannot be opened ends in the same message as an empty one, since getline fails
    // on it. getline also drops the newline that WriteTokenFile put after the token.
    std::ifstream file{options.tokenFile};
    std::string token;
    if (!std::getline(file, token) || token.empty()) {
        *context.err << "kovctl serve --link: no token in " << options.tokenFile
                     << " (the --token-file of the running kovctl serve)\n";
        return EXIT_USAGE;
    }
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = boost::asio::ip::tcp;
    boost::asio::io_context io;
    beast::tcp_stream stream{io};
    beast::error_code error;
    // make_address takes numeric addresses without brackets, so localhost is replaced and [::1] is
    // cut to ::1 (five characters, of which the middle three are kept).
    std::string address = options.bind == "localhost" ? "127.0.0.1" : options.bind;
    if (address.size() > 2 && address.front() == '[') {
        address = address.substr(1, address.size() - 2);
    }
    // One error variable runs through parsing, connecting, writing and reading. Each step is
    // skipped once it is set, so the message below names the first failure.
    const tcp::endpoint endpoint{boost::asio::ip::make_address(address, error), options.port};
    if (!error) {
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(endpoint, error);
    }
    http::request<http::string_body> request{http::verb::post, "/api/link", 11};
    request.set(http::field::host, UrlHost(options.bind) + ":" + std::to_string(options.port));
    request.set(http::field::authorization, "Bearer " + token);
    request.set(http::field::content_type, "application/json");
    request.body() = "{}";
    // Sets Content-Length from the body, so it must come after the body is assigned.
    request.prepare_payload();
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    if (!error) {
        http::write(stream, request, error);
    }
    if (!error) {
        http::read(stream, buffer, response, error);
    }
    if (error || response.result_int() != 200) {
        *context.err << "kovctl serve --link: no link from kovctl serve at " << options.bind
                     << " port " << options.port << ": "
                     << (error ? error.message() : std::string{response.body()}) << "\n";
        return EXIT_UNAVAILABLE;
    }
    // {"links":["...",...]}: the links are plain URLs, no escapes in them.
    const std::string &body = response.body();
    for (size_t at = body.find("\"http"); at != std::string::npos;
         at = body.find("\"http", at + 1)) {
        const size_t end = body.find('"', at + 1);
        *context.out << "open " << body.substr(at + 1, end - at - 1) << "\n";
    }
    return EXIT_OK;
}

// Tells whether someone can type n and Enter here. On Windows GetConsoleMode fails for a pipe or a
// file, which serves as the test.
bool StandardInputIsTerminal() {
#if defined(_WIN32)
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

// Runs the command from options to exit code. The order matters: refusals that need no resources
// come first, then the port is bound, as its real number goes into the Host names and links, then
// the token is made and written. The policy, the panel and the first links follow, and Run serves
// until the end. Binding before writing means that a second serve failing on a port in use leaves
// the running one's token file alone.
int Serve(Context &context, const Command &command, const Values &values) {
    std::ostream &err = *context.err;
    if (context.inScript) {
        return UsageError(context, command, "serve cannot run in a script");
    }
    Options options;
    const std::string problem = ParseOptions(values, options);
    if (!problem.empty()) {
        return UsageError(context, command, problem);
    }
#if defined(_WIN32)
    // Lines end in a bare newline, as a script reading the address expects.
    std::cout.flush();
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
#endif
    // Asking a running server for a link needs neither drivers nor a port of its own, so it
    // branches off before the checks on the backplane.
    if (options.link) {
        return PrintNewLink(context, options);
    }
    PanelSettings settings;
    settings.simulated = SimulatorPresent();
    settings.readOnly = options.readOnly;
    settings.catalog = context.catalog;
    settings.remote = options.allowRemote;
    if (!settings.simulated) {
        const std::string note =
            "on the controller's own SDK the panel is a second process beside any other "
            "program that drives the modules, and calls of two processes are not serialised";
        // Without the simulator the command stops here until the user vouches for being alone on
        // the modules. With --exclusive the warning stays, as a note on the page and on the error
        // stream.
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
                                 ": the links, the token and the credentials travel in clear "
                                 "over the network");
        if (!options.allowRemoteWrites) {
            settings.readOnly = true;
        }
    }
    // Tested after the remote case, which may have set it, so that the note appears for both ways
    // of becoming read-only.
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
    if (!options.tokenFile.empty() && !WriteTokenFile(options.tokenFile, token)) {
        err << "kovctl serve: cannot write the token file " << options.tokenFile << "\n";
        return EXIT_OUTPUT_FAILED;
    }
    AccessPolicy policy{token, HostNames(options.bind, port), Links(options.bind, port)};
    Panel panel{settings};
    for (const std::string &note : settings.notes) {
        err << "kovctl serve: note: " << note << "\n";
    }
    const std::vector<std::string> links = policy.NewLinks();
    // Decides both whether the text below offers the n key and whether Run is told to take keys.
    const bool keys = StandardInputIsTerminal();
    *context.out << "kovctl serve: test panel of the "
                 << (settings.simulated ? "simulated backplane" : "backplane") << "\n";
    for (const std::string &link : links) {
        *context.out << "open " << link << "\n";
    }
    *context.out << "A link opens the panel once, within 5 minutes; "
                 << (keys ? "n and Enter here, or " : "") << "kovctl serve --link makes another.\n"
                 << "Ctrl-C ends it.\n"
                 << std::flush;
    err << std::flush;
    // The remaining limits keep their defaults; only the update rate is an option.
    ServerLimits limits;
    limits.updatesPerSecond = options.rate;
    server.Run(limits, policy, panel, *context.out, keys);
    // The token was made for this run, so its file goes when serving ends. A file already gone is
    // no error, hence the ignored result.
    if (!options.tokenFile.empty()) {
        static_cast<void>(std::remove(options.tokenFile.c_str()));
    }
    return EXIT_OK;
}

// The row checks the ranges that ParseOptions relies on for its casts. --bind has no fallback
// here: its default is in Options and applies when the text is empty.
constexpr Option OPTIONS[] = {
    {.name = "--port", .placeholder = "N", .fallback = DEFAULT_PORT, .max = UINT16_MAX},
    {.name = "--bind", .placeholder = "ADDRESS", .arg = OptionArg::WORD},
    {.name = "--token-file", .placeholder = "FILE", .arg = OptionArg::FILE},
    {.name = "--link"},
    {.name = "--read-only"},
    {.name = "--exclusive"},
    {.name = "--rate",
     .placeholder = "N",
     .fallback = ServerLimits{}.updatesPerSecond,
     .min = 1,
     .max = MAX_RATE,
     .unit = &HERTZ},
    {.name = "--allow-remote"},
    {.name = "--allow-remote-writes"},
};

} // namespace

// The row is static, so the reference returned stays valid for the whole run of the program.
// Running the row calls Serve.
const Command &ServeCommand() {
    static constexpr Command SERVE{"serve", "",
                                   {},      "the test panel in a browser, served by this process",
                                   "",      Kind::CHANGES,
                                   &Serve,  SERVE_DETAILS,
                                   OPTIONS, PanelOffer::NOT_OFFERED};
    return SERVE;
}

} // namespace kovctl::serve
