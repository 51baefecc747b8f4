// What a client and its owner say to each other: frames of a 32-bit length
// (little endian, the kind byte and the payload), a kind byte and a payload
// of fields. The owner greets each client with its process id and the
// version of this format; a client of another version ends that owner
// (the state is saved) and starts its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovctl::owner {

// Changed with any change of a frame's fields; END and the greeting keep
// their form, so that any client can end any owner.
inline constexpr uint32_t PROTOCOL_VERSION = 2;

enum class Kind : uint8_t {
    // Client to owner.
    RUN = 1,       // a command line (RunRequest)
    INTERRUPT = 2, // Ctrl-C: ends the client's running command early
    STATUS = 3,    // what kovctl owner tells
    END = 4,       // kovctl owner end
    SET_IDLE = 5,  // --owner-idle SECONDS
    INPUT = 6,     // what the client read of its standard input (U8 ended, bytes)
    // Owner to client.
    OUTPUT = 10,     // bytes of standard output (stream 1) or error (stream 2)
    DONE = 11,       // the command's end (DoneReply)
    INFO = 12,       // the greeting, and the answer to STATUS or END
    WANT_INPUT = 13, // the running command waits for the client's standard input
};

// A frame's payload above this is a fault of the peer: the connection ends.
inline constexpr uint32_t MAX_FRAME_BYTES = 64U << 20U;

struct RunRequest {
    std::vector<std::string> argv;
    std::string cwd;
    bool inScript = false; // a line of the client's shell
    // The client's ULVEX_SIM_CONFIG: the owner runs with the one it started
    // with, and says so to a client that has another.
    bool configSet = false;
    std::string config;
    // What script - (or the shell) reads: the client's standard input,
    // read to its end, or with inputStreamed sent as the command asks for
    // it (WANT_INPUT, INPUT), so that each line runs as it comes.
    bool withInput = false;
    bool inputClosed = false;
    bool inputStreamed = false;
    std::string input;
    // One sample of a watch, which the client repeats (watch_step.h).
    bool watchStep = false;
    uint64_t watchIndex = 0;
    std::string watchState;
};

struct DoneReply {
    int32_t exitCode = 0;
    bool watchMore = false;
    uint64_t watchIntervalMs = 0;
    std::string watchState;
};

class Writer {
  public:
    void U8(uint8_t value) { body_.push_back(static_cast<char>(value)); }
    void U32(uint32_t value);
    void U64(uint64_t value);
    void Text(std::string_view text);
    // The whole frame of kind with what was written.
    std::string Frame(Kind kind) const;

  private:
    std::string body_;
};

class Reader {
  public:
    explicit Reader(std::string_view payload) : rest_(payload) {}
    uint8_t U8();
    uint32_t U32();
    uint64_t U64();
    std::string Text();
    // All fields were there and nothing is left over.
    bool Whole() const { return ok_ && rest_.empty(); }

  private:
    bool Take(std::size_t count, std::string_view &bytes);
    std::string_view rest_;
    bool ok_ = true;
};

struct Frame {
    Kind kind;
    std::string payload;
};

// Takes the first complete frame off the front of buffer. Nothing while it is
// incomplete; bad set for a frame no peer of ours sends.
std::optional<Frame> TakeFrame(std::string &buffer, bool &bad);

std::string EncodeRun(const RunRequest &request);
bool DecodeRun(std::string_view payload, RunRequest &request);
std::string EncodeDone(const DoneReply &reply);
bool DecodeDone(std::string_view payload, DoneReply &reply);
std::string EncodeOutput(uint8_t stream, std::string_view bytes);

} // namespace kovctl::owner
