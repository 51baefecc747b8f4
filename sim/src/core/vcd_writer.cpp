#include "vcd_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace ulvex::sim {

namespace {

// Identifier codes are short strings of the printable characters '!' to '~'.
std::string IdentifierCode(std::size_t index) {
    constexpr std::size_t FIRST = '!';
    constexpr std::size_t COUNT = '~' - '!' + 1;
    std::string code;
    do {
        code.push_back(static_cast<char>(FIRST + index % COUNT));
        index /= COUNT;
    } while (index != 0);
    return code;
}

// The eight binary digits of each byte value, one after the other.
constexpr std::size_t BYTE_DIGITS_SIZE = std::size_t{256} * 8;
constexpr std::array<char, BYTE_DIGITS_SIZE> BYTE_DIGITS = [] {
    std::array<char, BYTE_DIGITS_SIZE> digits{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            digits[byte * 8 + bit] = ((byte >> (7 - bit)) & 1u) != 0 ? '1' : '0';
        }
    }
    return digits;
}();

} // namespace

// One change's lines, formatted in place (in the file's own memory where it
// is mapped): no allocation and no copy per change. Characters go through a
// local pointer, so that the compiler need not reload the length after
// every one.
class VcdWriter::Line {
  public:
    // Room for a time line, the widest value and its tail, copied whole
    // (a space, the longest code, 10 characters for any index, a newline).
    static constexpr std::size_t MAX = 1 + 20 + 1 + 1 + 64 + Tail::ROOM;
    static_assert(1 + 10 + 1 <= Tail::ROOM);

    // out has room for MAX characters.
    explicit Line(char *out) : begin_(out), end_(out) {}
    void Put(char c) { *end_++ = c; }
    // Copies the whole of the tail's room, so always the same 16 bytes: it
    // covers whatever the digits' last copy left past them, with zeros.
    void Put(const Tail &tail) {
        std::memcpy(end_, tail.text.data(), Tail::ROOM);
        end_ += tail.size;
    }
    void Put(std::string_view piece) {
        char *out = end_;
        for (const char c : piece) {
            *out++ = c;
        }
        end_ = out;
    }
    void Decimal(uint64_t value) {
        if (value > std::numeric_limits<uint32_t>::max()) {
            end_ = LongDecimal(end_, value);
            return;
        }
        auto small = static_cast<uint32_t>(value);
        // The count of digits from that of binary ones: 1233 / 4096 is just
        // above log10(2), so guess is the count or one less (0 counts as 1).
        const unsigned odd = small | 1u;
        const auto guess = (static_cast<std::size_t>(std::bit_width(odd)) * 1233) >> 12U;
        const std::size_t count = guess + (odd >= POWERS_OF_TEN[guess] ? 1 : 0);
        end_ += count;
        SmallDecimalBefore(end_, small);
    }
    // time in decimal, and digits set to it: added to their last time's
    // digits where it is less than ten on. The copy takes zeros past the
    // digits, which what follows overwrites.
    void Time(TimeDigits &digits, uint64_t time) {
        char *const last = digits.text.data() + TimeDigits::COUNT;
        const uint64_t step = time - digits.value;
        if (step >= 10) {
            SetTime(digits, time);
        } else {
            // A carry ends within the leading zeros: no time has more digits.
            char *digit = last - 1;
            auto sum = static_cast<unsigned>(*digit - '0') + static_cast<unsigned>(step);
            if (sum >= 10) {
                do {
                    *digit-- = static_cast<char>('0' + sum - 10);
                    sum = static_cast<unsigned>(*digit - '0') + 1;
                } while (sum >= 10);
                *digit = static_cast<char>('0' + sum);
                digits.count = std::max(digits.count, static_cast<std::size_t>(last - digit));
            } else {
                *digit = static_cast<char>('0' + sum); // the count stays
            }
            digits.value = time;
        }
        std::memcpy(end_, last - digits.count, TimeDigits::COUNT);
        end_ += digits.count;
    }
    // digits to time, all of them anew. A later time has as many digits or
    // more, so those before them stay zeros.
    static void SetTime(TimeDigits &digits, uint64_t time) {
        if (time < digits.value) {
            std::fill_n(digits.text.data(), TimeDigits::COUNT, '0');
        }
        digits.value = time;
        char *const last = digits.text.data() + TimeDigits::COUNT;
        char *const first = time > std::numeric_limits<uint32_t>::max()
                                ? LongDecimalBefore(last, time)
                                : SmallDecimalBefore(last, static_cast<uint32_t>(time));
        digits.count = static_cast<std::size_t>(last - first);
    }
    // Without leading zeros ("0" for 0): a reader extends a vector value
    // with zeros to its width. digits: the value's (VcdWriter::Digits); the
    // copy takes zeros past them, which the tail's copy overwrites.
    void Vector(const Digits &digits, uint64_t value) {
        const auto count = static_cast<std::size_t>(std::bit_width(value | 1u));
        const char *from = digits.text.data() + Digits::COUNT - count;
        if (count > Digits::COUNT / 2) {
            std::memcpy(end_, from, Digits::COUNT);
        } else {
            std::memcpy(end_, from, Digits::COUNT / 2);
        }
        end_ += count;
    }
    // A bit's change line: its value, code and newline.
    void Bit(const Tail &tail, uint64_t value) {
        Put(static_cast<char>('0' + (value & 1U)));
        Put(tail);
    }
    // A vector's change line: 'b', its digits, space, code and newline.
    void Vector(const Tail &tail, const Digits &digits, uint64_t value) {
        Put('b');
        Vector(digits, value);
        Put(tail);
    }
    // A change line of the variable with this tail: its first character
    // (the value's bit, or 'b' before a vector's digits), and the rest.
    static char FirstOf(const Tail &tail, uint64_t value) {
        return static_cast<char>(tail.first | static_cast<uint8_t>(value & tail.bit));
    }
    void AfterFirst(const Tail &tail, const Digits &digits, uint64_t value) {
        if (tail.bit == 0) {
            Vector(digits, value);
        }
        Put(tail);
    }
    void Value(const Tail &tail, const Digits &digits, uint64_t value) {
        Put(FirstOf(tail, value));
        AfterFirst(tail, digits, value);
    }
    std::size_t Size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::string_view View() const { return {begin_, Size()}; }

  private:
    // The digits of small, ending at last, from the last back two at a
    // time: where they begin.
    static char *SmallDecimalBefore(char *last, uint32_t small) {
        while (small >= 100) {
            last -= 2;
            std::memcpy(last, DIGIT_PAIRS + std::size_t{2} * (small % 100), 2);
            small /= 100;
        }
        if (small >= 10) {
            last -= 2;
            std::memcpy(last, DIGIT_PAIRS + std::size_t{2} * small, 2);
        } else {
            *--last = static_cast<char>('0' + small);
        }
        return last;
    }
    // The digits of a time past 32 bits, ending at last: where they begin.
    [[gnu::noinline]] static char *LongDecimalBefore(char *last, uint64_t value) {
        do {
            *--last = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        return last;
    }
    // Past 71 minutes of virtual time: 64-bit divisions, a library call on
    // i686. Out of line and apart from the line, so that the line's end
    // stays in a register where it is formatted.
    [[gnu::noinline]] static char *LongDecimal(char *out, uint64_t value) {
        std::array<char, 20> digits; // NOLINT(cppcoreguidelines-pro-type-member-init)
        char *const last = digits.data() + digits.size();
        const char *const first = LongDecimalBefore(last, value);
        const auto count = static_cast<std::size_t>(last - first);
        std::memcpy(out, first, count);
        return out + count;
    }
    static constexpr std::array<uint32_t, 10> POWERS_OF_TEN = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    // "00" to "99".
    static constexpr const char *DIGIT_PAIRS = "00010203040506070809101112131415161718192021222324"
                                               "25262728293031323334353637383940414243444546474849"
                                               "50515253545556575859606162636465666768697071727374"
                                               "75767778798081828384858687888990919293949596979899";

    char *begin_;
    char *end_;
};

bool VcdWriter::Open(const std::string &path, uint64_t time, const std::vector<Variable> &variables,
                     std::string &error) {
    Close();
    closedFailure_.clear();
    std::string reason;
    std::unique_ptr<OutputFile> file = OutputFile::Open(path, "waveform", reason);
    if (!file) {
        error = "the waveform file " + path + " cannot be written: " + reason;
        closedFailure_ = error;
        return false;
    }
    return Start(std::move(file), time, variables, error);
}

bool VcdWriter::Start(std::unique_ptr<OutputFile> file, uint64_t time,
                      const std::vector<Variable> &variables, std::string &error) {
    Close();
    closedFailure_.clear();
    if (!file->Start()) {
        error = file->FailureText();
        closedFailure_ = error;
        file->MarkReported();
        file->Discard();
        return false;
    }
    file_ = std::move(file);
    path_ = file_->Path();
    Put({"$version ulvex backplane simulator $end\n$timescale 1us $end\n"});
    Put({"$scope module backplane $end\n"});
    // Variables grouped by scope, in the order their scope first appears.
    std::map<std::string, std::vector<std::size_t>> byScope;
    std::vector<std::string> scopeOrder;
    std::size_t nextCode = 0;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        auto [it, added] = byScope.try_emplace(variables[i].scope);
        if (added) {
            scopeOrder.push_back(variables[i].scope);
        }
        it->second.push_back(i);
        widths_.push_back(variables[i].width);
        std::vector<std::string> bits;
        if (vectorsAsBits_ && variables[i].width > 1) {
            for (unsigned bit = 0; bit < variables[i].width; ++bit) {
                bits.push_back(IdentifierCode(nextCode++));
            }
            codes_.emplace_back();
        } else {
            codes_.push_back(IdentifierCode(nextCode++));
        }
        bitCodes_.push_back(std::move(bits));
        Written &written = written_.emplace_back();
        written.last = 0;
        Digits &digits = written.digits;
        std::fill_n(digits.text.begin(), Digits::COUNT, '0');
        std::fill(digits.text.begin() + Digits::COUNT, digits.text.end(), '\0');
        const std::string tail = (variables[i].width == 1 ? "" : " ") + codes_.back() + "\n";
        Tail &entry = written.tail;
        entry.first = variables[i].width == 1 ? '0' : 'b';
        entry.bit = variables[i].width == 1 ? 1 : 0;
        entry.kind = !bitCodes_.back().empty() ? Tail::SPLIT
                     : variables[i].width == 1 ? Tail::BIT
                                               : Tail::VECTOR;
        // Zeros past the tail: what the copy leaves beyond the line is what a
        // mapped file holds there until its next line is whole.
        entry.text.fill('\0');
        tail.copy(entry.text.data(), tail.size());
        entry.size = static_cast<uint32_t>(tail.size());
        Remember(i, variables[i].value);
    }
    for (const std::string &scope : scopeOrder) {
        Put({"$scope module ", scope, " $end\n"});
        for (const std::size_t i : byScope[scope]) {
            if (!bitCodes_[i].empty()) {
                for (std::size_t bit = 0; bit < bitCodes_[i].size(); ++bit) {
                    Put({"$var wire 1 ", bitCodes_[i][bit], " ", variables[i].name, "_bit",
                         std::to_string(bit), " $end\n"});
                }
                continue;
            }
            Put({"$var wire ", std::to_string(variables[i].width), " ", codes_[i], " ",
                 variables[i].name, " $end\n"});
        }
        Put({"$upscope $end\n"});
    }
    Put({"$upscope $end\n$enddefinitions $end\n"});
    // A device that takes nothing (/dev/full) shows it now, not at the end.
    file_->Flush();
    if (file_->Failed()) {
        error = file_->FailureText();
        file_->MarkReported();
        file_->Discard();
        Close();
        closedFailure_ = error;
        return false;
    }
    lastTime_ = time;
    timeDigits_.text.fill('\0');
    std::fill_n(timeDigits_.text.begin(), TimeDigits::COUNT, '0');
    timeDigits_.value = 0;
    Line::SetTime(timeDigits_, 0);
    dumpPending_ = true;
    startValues_.resize(variables.size());
    std::transform(variables.begin(), variables.end(), startValues_.begin(),
                   [](const Variable &variable) { return variable.value; });
    return true;
}

void VcdWriter::Dump(const std::vector<Variable> &variables) {
    if (!dumpPending_) {
        return;
    }
    for (std::size_t i = 0; i < startValues_.size() && i < variables.size(); ++i) {
        startValues_[i] = variables[i].value;
    }
    WriteDump(startValues_);
}

void VcdWriter::WriteDump(const std::vector<uint64_t> &values) {
    dumpPending_ = false;
    Put({"#", std::to_string(lastTime_), "\n$dumpvars\n"});
    for (std::size_t i = 0; i < values.size(); ++i) {
        Remember(i, values[i]);
        for (std::size_t bit = 0; bit < bitCodes_[i].size(); ++bit) {
            Put({((values[i] >> bit) & 1u) != 0 ? "1" : "0", bitCodes_[i][bit], "\n"});
        }
        if (!bitCodes_[i].empty()) {
            continue;
        }
        std::array<char, Line::MAX> text; // NOLINT(cppcoreguidelines-pro-type-member-init)
        Line line(text.data());
        line.Value(written_[i].tail, written_[i].digits, values[i]);
        file_->Append(line.View());
    }
    Put({"$end\n"});
}

void VcdWriter::Put(std::initializer_list<std::string_view> pieces) {
    // Joined first: the file takes whole lines.
    std::string lines;
    for (const std::string_view piece : pieces) {
        lines += piece;
    }
    file_->Append(lines);
}

void VcdWriter::Close() {
    if (file_ != nullptr) {
        if (dumpPending_) {
            WriteDump(startValues_);
        }
        file_->Close();
        closedFailure_ = file_->FailureText();
        file_.reset();
    }
    widths_.clear();
    codes_.clear();
    written_.clear();
    coveredEnd_ = nullptr;
    bitCodes_.clear();
}

std::string VcdWriter::TakeFailure() {
    if (file_ == nullptr) {
        return closedFailure_;
    }
    file_->Flush();
    file_->MarkReported();
    return file_->FailureText();
}

void VcdWriter::Change(uint64_t time, std::size_t id, uint64_t value) {
    if (file_ == nullptr) {
        return;
    }
    if (dumpPending_) {
        WriteDump(startValues_);
    }
    if (written_[id].tail.kind == Tail::SPLIT) {
        ChangeBits(time, id, value);
        return;
    }
    Remember(id, value);
    // In the file's own memory where it is mapped. The first character goes
    // in last (output_file.h), so the line is formatted from its second on.
    std::array<char, Line::MAX> spare; // NOLINT(cppcoreguidelines-pro-type-member-init)
    char *room = file_->LineRoom(Line::MAX);
    char *out = room != nullptr ? room : spare.data();
    Line line(out + 1);
    char first = '#';
    if (time != lastTime_) {
        line.Decimal(time);
        line.Put('\n');
        lastTime_ = time;
        line.Value(written_[id].tail, written_[id].digits, value);
    } else {
        first = Line::FirstOf(written_[id].tail, value);
        line.AfterFirst(written_[id].tail, written_[id].digits, value);
    }
    Commit(room, out, first, line.Size() + 1);
}

void VcdWriter::Note(Written &entry, uint64_t value) {
    if (entry.tail.bit != 0) {
        entry.last = value; // a bit's line needs no digits
        return;
    }
    NoteVector(entry, value);
}

void VcdWriter::NoteVector(Written &entry, uint64_t value) {
    const uint64_t changed = value ^ entry.last;
    entry.last = value;
    // Every byte up to the highest that changed (a count mostly changes in
    // its lowest).
    char *group = entry.digits.text.data() + Digits::COUNT - 8;
    for (uint64_t rest = changed, bits = value; rest != 0; rest >>= 8U, bits >>= 8U, group -= 8) {
        std::memcpy(group, &BYTE_DIGITS[static_cast<std::size_t>(bits & 0xFFU) * 8], 8);
    }
}

void VcdWriter::Commit(const char *room, char *out, char first, std::size_t size) {
    if (room != nullptr) {
        file_->CommitLine(first, size);
    } else {
        out[0] = first;
        file_->Append(std::string_view(out, size));
    }
}

void VcdWriter::Settle(uint64_t time, std::span<const std::size_t> ids,
                       const std::vector<Variable> &variables) {
    if (file_ == nullptr) {
        return;
    }
    if (dumpPending_) {
        Dump(variables); // holds this instant's values
        return;
    }
    if (std::to_address(variables.end()) != coveredEnd_) [[unlikely]] {
        Cover(variables);
    }
    // The tables through local pointers: a character stored may alias any
    // member, so the compiler would load them again after each.
    Written *const written = written_.data();
    const Variable *const values = variables.data();
    const std::size_t *next = ids.data();
    const std::size_t *const end = next + ids.size();
    for (;;) {
        while (next != end && (values[*next].value == written[*next].last ||
                               written[*next].tail.kind == Tail::ABSENT)) {
            ++next;
        }
        if (next == end) {
            return;
        }
        if (written[*next].tail.kind == Tail::SPLIT) {
            ChangeBits(time, *next, values[*next].value);
            ++next;
            continue;
        }
        // The lines up to the next split variable or a full block in one
        // piece, formatted in place as in Change.
        std::array<char, BLOCK> spare; // NOLINT(cppcoreguidelines-pro-type-member-init)
        char *room = file_->LineRoom(BLOCK);
        char *out = room != nullptr ? room : spare.data();
        Line line(out + 1);
        Written &head = written[*next];
        uint64_t value = values[*next].value;
        ++next;
        // A bit or a vector: the others were passed over above.
        const bool bit = head.tail.kind == Tail::BIT;
        if (bit) {
            head.last = value;
        } else {
            NoteVector(head, value);
        }
        char first = '#';
        if (time != lastTime_) {
            line.Time(timeDigits_, time);
            line.Put('\n');
            lastTime_ = time;
            if (bit) {
                line.Bit(head.tail, value);
            } else {
                line.Vector(head.tail, head.digits, value);
            }
        } else if (bit) {
            first = static_cast<char>('0' + (value & 1U));
            line.Put(head.tail);
        } else {
            first = 'b';
            line.Vector(head.digits, value);
            line.Put(head.tail);
        }
        // No line takes more than Line::MAX: the block holds the first and
        // as many more as LINES.
        constexpr std::size_t LINES = BLOCK / Line::MAX - 1;
        const std::size_t *const stop =
            next + std::min(static_cast<std::size_t>(end - next), LINES);
        // One test of the entry's kind a line written: a bit, a vector, or
        // neither (split or absent), for the loop above.
        for (; next != stop; ++next) {
            Written &entry = written[*next];
            value = values[*next].value;
            if (value == entry.last) {
                continue;
            }
            const uint8_t kind = entry.tail.kind;
            if (kind == Tail::BIT) {
                entry.last = value;
                line.Bit(entry.tail, value);
            } else if (kind == Tail::VECTOR) {
                NoteVector(entry, value);
                line.Vector(entry.tail, entry.digits, value);
            } else {
                break;
            }
        }
        Commit(room, out, first, line.Size() + 1);
    }
}

void VcdWriter::Cover(const std::vector<Variable> &variables) {
    // Signals added since the start: not in the file, passed over.
    while (written_.size() < variables.size()) {
        Written &entry = written_.emplace_back();
        entry.tail = {};
        entry.tail.kind = Tail::ABSENT;
        entry.last = 0;
    }
    coveredEnd_ = std::to_address(variables.end());
}

void VcdWriter::ChangeBits(uint64_t time, std::size_t id, uint64_t value) {
    uint64_t changed = value ^ written_[id].last;
    written_[id].last = value;
    for (std::size_t bit = 0; changed != 0; ++bit, changed >>= 1) {
        if ((changed & 1u) == 0) {
            continue;
        }
        std::array<char, Line::MAX> text; // NOLINT(cppcoreguidelines-pro-type-member-init)
        Line line(text.data());
        if (time != lastTime_) {
            line.Put('#');
            line.Decimal(time);
            line.Put('\n');
            lastTime_ = time;
        }
        line.Put(((value >> bit) & 1u) != 0 ? '1' : '0');
        line.Put(bitCodes_[id][bit]);
        line.Put('\n');
        file_->Append(line.View());
    }
}

} // namespace ulvex::sim
