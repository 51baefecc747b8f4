/*
 * Reads a trace file into records and puts them into words or JSON. ParseTraceFile picks the
 * format by the first bytes: a proxy's fixed-size records, which may come from a ring and need
 * sorting and trimming, or plain lines in file order; both go through ParseLine. TraceModules then
 * works out from the reads of register 0 which module sat in a slot, first over the whole file and
 * then record by record through Next. The module it returns is what DescribeRecord and RecordJson
 * take beside the record.
 */
#include "trace_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "module_factory.h"
#include "slot_addresses.h"
#include "trace_decoder.h"

namespace ulvex::sim {

namespace {

// A proxy's file: its first line says so, and gives the record size.
constexpr std::string_view PROXY_HEADING = "# kov trace 2, records of 96 bytes";
// A record is one line filled up to this length, with its newline as the last byte.
constexpr std::size_t PROXY_RECORD = 96;

// The words are views into line, so the text behind it must outlive them. '\r' counts as a blank,
// which lets lines ending in "\r\n" parse like others.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

// The word must be a number to its last character and fit T: "0x1F" gives 31, while "12x", a bare
// "0x" and, for a 32-bit T, 4294967296 all fail. A minus sign is taken only where T is signed.
template <typename T> bool Number(std::string_view word, T &value) {
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return fault == std::errc() && end == word.data() + word.size();
}

// "time R|W address value [seq thread answer]" or "time L result [seq
// thread answer]", the words before any '#'.
bool ParseLine(std::string_view line, uint64_t place, TraceRecord &record) {
    const std::size_t hash = line.find('#');
    const std::vector<std::string_view> words = Words(line.substr(0, hash));
    if (words.size() < 3 || words[1].size() != 1) {
        return false;
    }
    const char op = words[1][0];
    std::size_t next = 0;
    record = TraceRecord{};
    // The record's place stands in for its sequence number until the optional words give the real
    // one.
    record.sequence = place;
    if (!Number(words[0], record.timeUs)) {
        return false;
    }
    if (op == 'L') {
        int32_t result = 0;
        if (!Number(words[2], result)) {
            return false;
        }
        // A negative result keeps its bits: -1 is stored as 0xFFFFFFFF and cast back where it is
        // shown.
        record.access = {ULVEX_SIM_SLOT_LIMIT, 0, static_cast<uint32_t>(result)};
        next = 3;
    } else if ((op == 'R' || op == 'W') && words.size() >= 4) {
        record.access.kind = op == 'R' ? ULVEX_SIM_READ : ULVEX_SIM_WRITE;
        if (!Number(words[2], record.access.address) || !Number(words[3], record.access.value)) {
            return false;
        }
        next = 4;
    } else {
        return false;
    }
    // Without the extra words the answer is taken from the line itself: the value for a read or a
    // slot-limit query, 0 for a write.
    record.answer = op == 'W' ? 0 : static_cast<int32_t>(record.access.value);
    if (words.size() == next) {
        return true;
    }
    // Read as unsigned and then cast, so an answer of -1 has to stand in the file as 0xFFFFFFFF or
    // 4294967295; "-1" is refused.
    uint32_t answer = 0;
    // The three extra words come together or not at all; one or two of them make the line
    // unreadable.
    if (words.size() != next + 3 || !Number(words[next], record.sequence) ||
        !Number(words[next + 1], record.thread) || !Number(words[next + 2], answer)) {
        return false;
    }
    record.answer = static_cast<int32_t>(answer);
    record.hasExtra = true;
    return true;
}

std::string Place(const char *what, std::size_t number) {
    return std::string(what) + " " + std::to_string(number) + ": ";
}

// Walks the file in steps of PROXY_RECORD, then sorts by sequence and drops what an earlier lap of
// the ring left behind. On a fault it returns false with the place in error, and file keeps what
// was read up to there.
bool ParseProxyFile(std::string_view bytes, TraceFile &file, std::string &error) {
    if (bytes.size() % PROXY_RECORD != 0) {
        error = "a proxy trace of " + std::to_string(bytes.size()) + " bytes: not whole records";
        return false;
    }
    // Added to cutShort only when something follows, so the unused end of a file does not count.
    // With record, empty, record, empty, empty, cutShort grows by 1.
    std::size_t emptyRun = 0; // empty places since the last record
    for (std::size_t place = 0; place * PROXY_RECORD < bytes.size(); ++place) {
        const std::string_view chunk = bytes.substr(place * PROXY_RECORD, PROXY_RECORD);
        if (chunk[0] == '\0') {
            ++emptyRun; // cut short by a kill, or never written
            continue;
        }
        file.cutShort += emptyRun;
        emptyRun = 0;
        if (chunk.back() != '\n' || chunk.find('\0') != std::string_view::npos) {
            error = Place("record", place) + "not a whole record";
            return false;
        }
        const std::string_view line = chunk.substr(0, PROXY_RECORD - 1);
        if (line[0] == '#') {
            const std::size_t end = line.find_last_not_of(' ');
            // end is the index of the last character that is not a space, and so also the length
            // without the '#': for "#ab  " it is 2, which gives "ab". It is always found, since
            // the '#' itself matches.
            file.header.emplace_back(line.substr(1, end));
            continue;
        }
        TraceRecord record;
        // The extra words are required here, because the sort below relies on the real sequence
        // numbers.
        if (!ParseLine(line, place, record) || !record.hasExtra) {
            error = Place("record", place) + "cannot be read";
            return false;
        }
        file.records.push_back(record);
    }
    // A ring that came round holds its records out of order.
    std::sort(file.records.begin(), file.records.end(),
              [](const TraceRecord &a, const TraceRecord &b) { return a.sequence < b.sequence; });
    // It keeps the newest of its size: a place whose newer record a kill
    // cut short still holds one of the lap before, which is dropped.
    uint64_t capacity = 0;
    // The size comes from a header line whose first word is "ring:", followed by the number.
    // Without one, capacity stays 0 and nothing is dropped.
    for (const std::string &line : file.header) {
        const std::vector<std::string_view> words = Words(line);
        if (words.size() >= 2 && words[0] == "ring:" && Number(words[1], capacity)) {
            break;
        }
    }
    if (capacity != 0 && !file.records.empty()) {
        // With capacity 4 and newest 9, sequences 6 to 9 stay, as 6 + 4 > 9 but 5 + 4 is not. The
        // records are sorted, so the older ones all lie before kept; they count as cut short.
        const uint64_t newest = file.records.back().sequence;
        const auto kept =
            std::find_if(file.records.begin(), file.records.end(),
                         [&](const TraceRecord &r) { return r.sequence + capacity > newest; });
        file.cutShort += static_cast<std::size_t>(kept - file.records.begin());
        file.records.erase(file.records.begin(), kept);
    }
    return true;
}

bool ParseLineFile(std::string_view bytes, TraceFile &file, std::string &error) {
    // After an abnormal end the simulator's file runs on in zero bytes.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::size_t number = 0;
    uint64_t place = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end);
        // A last line without a newline is taken too: end is npos then, and the rest of bytes
        // goes.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        // Only a '#' in the first column makes a header line; an indented one reaches ParseLine
        // and is refused.
        if (line[0] == '#') {
            file.header.emplace_back(line.substr(1));
            continue;
        }
        TraceRecord record;
        // place counts trace lines alone and becomes the default sequence, while number counts
        // blank and header lines too, so that the message names the line as an editor shows it.
        if (!ParseLine(line, place++, record)) {
            error = Place("line", number) + "not a trace line";
            return false;
        }
        file.records.push_back(record);
    }
    return true;
}

} // namespace

bool ParseTraceFile(std::string_view bytes, TraceFile &file, std::string &error) {
    // Emptied first, so nothing of an earlier parse stays in a file object used again.
    file = TraceFile{};
    if (bytes.substr(0, PROXY_HEADING.size()) == PROXY_HEADING) {
        return ParseProxyFile(bytes, file, error);
    }
    return ParseLineFile(bytes, file, error);
}

bool ReadTraceFile(const std::string &path, TraceFile &file, std::string &error) {
    // Binary, so that no newline translation changes the length: the proxy format depends on exact
    // 96-byte steps.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ParseTraceFile(bytes, file, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Gives -1 for an address outside the slots. The lower bound is tested first, since the
// subtraction would wrap below it.
int32_t SlotOf(uint32_t address) {
    if (address < FIRST_SLOT_ADDRESS ||
        (address - FIRST_SLOT_ADDRESS) / SLOT_WINDOW >= static_cast<uint32_t>(SLOT_COUNT)) {
        return -1;
    }
    return static_cast<int32_t>((address - FIRST_SLOT_ADDRESS) / SLOT_WINDOW);
}

namespace {

// Register 0 of a slot holds its module's identity, so a read of it tells what sits there.
bool IsIdentityRead(const TraceRecord &record) {
    return record.access.kind == ULVEX_SIM_READ && SlotOf(record.access.address) >= 0 &&
           (record.access.address - FIRST_SLOT_ADDRESS) % SLOT_WINDOW == 0;
}

} // namespace

// Goes through the whole file before anything is described, so that accesses made before a slot's
// first identity read are named by the module that read reveals. Later identity reads do not
// change first_; Next follows those.
TraceModules::TraceModules(const TraceFile &file) {
    bool named[SLOT_COUNT] = {};
    for (const TraceRecord &record : file.records) {
        const int32_t slot = SlotOf(record.access.address);
        if (record.access.kind != ULVEX_SIM_READ || slot < 0) {
            continue;
        }
        const auto s = static_cast<std::size_t>(slot);
        if (IsIdentityRead(record) && !named[s]) {
            named[s] = true;
            first_[s] = KindOfIdentity(static_cast<uint32_t>(record.answer));
        }
        const int32_t reg =
            static_cast<int32_t>((record.access.address - FIRST_SLOT_ADDRESS) % SLOT_WINDOW);
        // Looked for only once the slot's kind is known, as the register depends on it. A negative
        // entry means not found yet; the low byte kept is 0 to 255, so the first reading stands.
        if (named[s] && firmware_[s] < 0 && reg == FirmwareRegister(first_[s])) {
            firmware_[s] = static_cast<int32_t>(static_cast<uint32_t>(record.answer) & 0xFFu);
        }
    }
    std::copy(std::begin(first_), std::end(first_), std::begin(now_));
}

// Call it once per record, in file order, because now_ carries over from call to call. An identity
// read updates the slot before the return, so that read is already described with the module it
// found.
int32_t TraceModules::Next(const TraceRecord &record) {
    const int32_t slot = SlotOf(record.access.address);
    if (slot < 0) {
        return ULVEX_SIM_EMPTY;
    }
    const auto s = static_cast<std::size_t>(slot);
    if (IsIdentityRead(record)) {
        now_[s] = KindOfIdentity(static_cast<uint32_t>(record.answer));
    }
    return now_[s];
}

std::string DescribeRecord(const TraceRecord &record, int32_t module) {
    std::string line = std::to_string(record.timeUs);
    if (record.hasExtra) {
        line += ' ' + std::to_string(record.sequence) + ' ' + std::to_string(record.thread);
    }
    line += "  " + DescribeAccess(record.access, module);
    // A write's answer is mentioned only when it is not 0. It is printed as unsigned bits, -1 as
    // 0xffffffff, so eight digits at most go into the buffer and to_chars cannot run out of room.
    if (record.access.kind == ULVEX_SIM_WRITE && record.answer != 0) {
        char hex[16];
        const auto [end, fault] =
            std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(record.answer), 16);
        line += " (answered 0x" + std::string(hex, end) + ")";
    }
    return line;
}

namespace {

const char *KindName(int32_t kind) {
    switch (kind) {
    case ULVEX_SIM_READ:
        return "R";
    case ULVEX_SIM_WRITE:
        return "W";
    default:
        return "L";
    }
}

// Compares the whole value, without TRACE_KIND_MASK, so module must be a bare kind; with further
// bits set it would read as "empty".
const char *ModuleName(int32_t module) {
    switch (module) {
    case ULVEX_SIM_PWM:
        return "pwm";
    case ULVEX_SIM_ENCODER:
        return "encoder";
    default:
        return "empty";
    }
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[(static_cast<unsigned char>(c) >> 4U) & 0xFU];
            out += HEX[static_cast<unsigned char>(c) & 0xFU];
        } else {
            out += c;
        }
    }
    return out + '"';
}

} // namespace

// Writes one object on one line, with no newline at its end. Which keys appear depends on the
// record: seq, thread and answer only if the file gave them, slot, module and register only for an
// address inside the slots, and result in place of address and value for a slot-limit query.
// Numbers are decimal, the address too.
std::string RecordJson(const TraceRecord &record, int32_t module) {
    std::ostringstream out;
    out << "{\"time_us\": " << record.timeUs << ", \"op\": \"" << KindName(record.access.kind)
        << '"';
    if (record.hasExtra) {
        out << ", \"seq\": " << record.sequence << ", \"thread\": " << record.thread;
    }
    if (record.access.kind == ULVEX_SIM_SLOT_LIMIT) {
        out << ", \"result\": " << static_cast<int32_t>(record.access.value);
    } else {
        out << ", \"address\": " << record.access.address << ", \"value\": " << record.access.value;
        const int32_t slot = SlotOf(record.access.address);
        if (slot >= 0) {
            out << ", \"slot\": " << slot << ", \"module\": \"" << ModuleName(module)
                << "\", \"register\": "
                << (record.access.address - FIRST_SLOT_ADDRESS) % SLOT_WINDOW;
        }
    }
    if (record.hasExtra) {
        out << ", \"answer\": " << record.answer;
    }
    out << ", \"text\": " << JsonString(DescribeAccess(record.access, module)) << '}';
    return out.str();
}

} // namespace ulvex::sim
