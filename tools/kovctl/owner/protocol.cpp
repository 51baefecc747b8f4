/*
 * Turns requests and replies into byte frames and back. A Writer appends fields one after the
 * other and its Frame puts the length and the kind in front; on the receiving end TakeFrame cuts
 * whole frames off a buffer, and a Reader takes the fields out in the order they were written.
 * Nothing in a payload names its fields, so an encoder and its decoder must change together.
 */
#include "protocol.h"

namespace kovctl::owner {

// Lowest byte first, whatever the machine's own order: 0x00010203 goes out as 03 02 01 00.
void Writer::U32(uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        U8(static_cast<uint8_t>(value >> shift));
    }
}

void Writer::U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32U));
}

void Writer::Text(std::string_view text) {
    U32(static_cast<uint32_t>(text.size()));
    body_.append(text);
}

// The length counts the kind byte but not itself, hence the + 1: WANT_INPUT (13), which has no
// fields, is 01 00 00 00 0d.
std::string Writer::Frame(Kind kind) const {
    Writer head;
    head.U32(static_cast<uint32_t>(body_.size() + 1));
    head.U8(static_cast<uint8_t>(kind));
    return head.body_ + body_;
}

bool Reader::Take(std::size_t count, std::string_view &bytes) {
    // After one short field the later ones fail too and read as 0 or empty, so a decoder can read
    // straight through and ask Whole() once at the end.
    if (!ok_ || rest_.size() < count) {
        ok_ = false;
        return false;
    }
    bytes = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return true;
}

uint8_t Reader::U8() {
    std::string_view byte;
    return Take(1, byte) ? static_cast<uint8_t>(byte[0]) : 0;
}

uint32_t Reader::U32() {
    uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        value |= static_cast<uint32_t>(U8()) << shift;
    }
    return value;
}

uint64_t Reader::U64() {
    const uint64_t low = U32();
    return low | static_cast<uint64_t>(U32()) << 32U;
}

std::string Reader::Text() {
    const uint32_t size = U32();
    std::string_view bytes;
    return Take(size, bytes) ? std::string{bytes} : std::string{};
}

std::optional<Frame> TakeFrame(std::string &buffer, bool &bad) {
    bad = false;
    if (buffer.size() < 4) {
        return std::nullopt;
    }
    Reader head(std::string_view{buffer}.substr(0, 4));
    const uint32_t size = head.U32();
    // The kind byte is always counted, so 0 is no length.
    if (size == 0 || size > MAX_FRAME_BYTES) {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() - 4 < size) {
        return std::nullopt;
    }
    // With a length of 6 the kind is at index 4, the payload is the 5 bytes after it, and 10 bytes
    // leave the buffer. The kind is not checked here; the owner's Handle drops a client that sends
    // an unknown one.
    Frame frame{static_cast<Kind>(static_cast<uint8_t>(buffer[4])), buffer.substr(5, size - 1)};
    buffer.erase(0, 4 + static_cast<std::size_t>(size));
    return frame;
}

std::string EncodeRun(const RunRequest &request) {
    Writer writer;
    writer.U32(static_cast<uint32_t>(request.argv.size()));
    for (const std::string &word : request.argv) {
        writer.Text(word);
    }
    writer.Text(request.cwd);
    writer.U8(static_cast<uint8_t>((request.withInput ? 1U : 0U) | (request.inputClosed ? 2U : 0U) |
                                   (request.watchStep ? 4U : 0U) | (request.inScript ? 8U : 0U) |
                                   (request.configSet ? 16U : 0U) |
                                   (request.inputStreamed ? 32U : 0U)));
    writer.Text(request.config);
    writer.Text(request.input);
    writer.U64(request.watchIndex);
    writer.Text(request.watchState);
    return writer.Frame(Kind::RUN);
}

bool DecodeRun(std::string_view payload, RunRequest &request) {
    Reader reader(payload);
    const uint32_t words = reader.U32();
    // A word takes at least the 4 bytes of its length, so a count above the payload's size is
    // false. Without this a bad count would have the loop add billions of empty words.
    if (words > payload.size()) {
        return false;
    }
    request.argv.clear();
    for (uint32_t n = 0; n < words; ++n) {
        request.argv.push_back(reader.Text());
    }
    request.cwd = reader.Text();
    const uint8_t flags = reader.U8();
    request.withInput = (flags & 1U) != 0;
    request.inputClosed = (flags & 2U) != 0;
    request.watchStep = (flags & 4U) != 0;
    request.inScript = (flags & 8U) != 0;
    request.configSet = (flags & 16U) != 0;
    request.inputStreamed = (flags & 32U) != 0;
    request.config = reader.Text();
    request.input = reader.Text();
    request.watchIndex = reader.U64();
    request.watchState = reader.Text();
    return reader.Whole();
}

std::string EncodeDone(const DoneReply &reply) {
    Writer writer;
    writer.U32(static_cast<uint32_t>(reply.exitCode));
    writer.U8(reply.watchMore ? 1 : 0);
    writer.U64(reply.watchIntervalMs);
    writer.Text(reply.watchState);
    return writer.Frame(Kind::DONE);
}

bool DecodeDone(std::string_view payload, DoneReply &reply) {
    Reader reader(payload);
    reply.exitCode = static_cast<int32_t>(reader.U32());
    reply.watchMore = reader.U8() != 0;
    reply.watchIntervalMs = reader.U64();
    reply.watchState = reader.Text();
    return reader.Whole();
}

std::string EncodeOutput(uint8_t stream, std::string_view bytes) {
    Writer writer;
    writer.U8(stream);
    writer.Text(bytes);
    return writer.Frame(Kind::OUTPUT);
}

} // namespace kovctl::owner
