// A value change dump (IEEE 1364 VCD) written as the simulation runs.
//
// The writer is told a signal's value once an instant: its caller gives
// each signal's value at the end of an instant, so that no signal changes
// twice at one timestamp (a reader would see a pulse of no width there, and
// readers differ on what they make of it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"

namespace ulvex::sim {

class VcdWriter {
  public:
    struct Variable {
        std::string scope; // dotted path below the top scope, e.g. "slot2_pwm"
        std::string name;
        unsigned width;
        uint64_t value;
    };

    VcdWriter() = default;
    VcdWriter(const VcdWriter &) = delete;
    VcdWriter &operator=(const VcdWriter &) = delete;
    ~VcdWriter() { Close(); }

    // Starts a file at time: declares variables (their index is their id
    // from now on); their values at time follow with Dump() (at the end of
    // that instant), at the latest before the first change or at the close.
    // false, with the reason in error, when the file cannot be opened or
    // its first lines not written.
    bool Open(const std::string &path, uint64_t time, const std::vector<Variable> &variables,
              std::string &error);
    // The same on a file opened already (OutputFile::Open).
    bool Start(std::unique_ptr<OutputFile> file, uint64_t time,
               const std::vector<Variable> &variables, std::string &error);
    void Close();
    // Closes and forgets the last file's failure.
    void Reset() {
        Close();
        closedFailure_.clear();
        vectorsAsBits_ = false;
    }
    bool IsOpen() const { return file_ != nullptr; }
    const std::string &Path() const { return path_; }
    std::size_t VariableCount() const { return widths_.size(); }
    // How the current or last file failed a write (a full disk, say), or ""
    // while all went well. Reading it counts as telling the program.
    std::string TakeFailure();

    // Whether the values at the start are still to be written.
    bool DumpPending() const { return dumpPending_; }
    // Writes them, as variables (in the order given to Start) hold them.
    void Dump(const std::vector<Variable> &variables);

    // time never goes back; id must be below VariableCount().
    void Change(uint64_t time, std::size_t id, uint64_t value);
    // The end of the instant at time (never before the last): ids are the
    // variables set in it, in order (one may come again), and variables holds their values
    // (indexed by id, as given to Start). Writes the values still pending
    // from the start, or else a line for each of them whose value differs
    // from its last line, all after one time line, in as few pieces as the
    // file takes. Ids from VariableCount() on are passed over.
    void Settle(uint64_t time, std::span<const std::size_t> ids,
                const std::vector<Variable> &variables);

    // Each variable wider than a bit as that many one-bit variables
    // <name>_bit<n>, for readers that take no vectors (sigrok-cli), from
    // the next Open or Start until Reset.
    void SetVectorsAsBits(bool on) { vectorsAsBits_ = on; }

  private:
    class Line;
    // A split variable's line for each bit that differs from its last value.
    void ChangeBits(uint64_t time, std::size_t id, uint64_t value);
    // The lines formatted from out + 1 on, size bytes with the first: in
    // the file's memory at room, or copied in from out when room is null.
    void Commit(const char *room, char *out, char first, std::size_t size);
    // Appends the pieces of one or more whole lines.
    void Put(std::initializer_list<std::string_view> pieces);
    // The values at the start, one a variable.
    void WriteDump(const std::vector<uint64_t> &values);

    // Settle's lines go in in pieces of at most this many bytes.
    static constexpr std::size_t BLOCK = 4096;

    std::unique_ptr<OutputFile> file_;
    std::string path_;
    std::vector<unsigned> widths_;
    std::vector<std::string> codes_;
    // What a variable's change line needs: its first character (first
    // with the value's lowest bit added where bit is 1, so '0' or '1' for a
    // bit, 'b' for a vector), whether it is one line per bit (split), and
    // what follows the value: for a vector the space, then the identifier
    // code and the newline, copied in one piece.
    struct Tail {
        static constexpr std::size_t ROOM = 16;
        std::array<char, ROOM> text;
        uint32_t size;
        uint8_t first;
        uint8_t bit;
        // How Settle writes its change: a one-bit line, a vector line, one
        // line per changed bit (split), or not at all (a signal added after
        // the start, ABSENT).
        enum Kind : uint8_t { BIT, VECTOR, SPLIT, ABSENT };
        uint8_t kind;
    };
    // A variable's binary digits of its last line's value: all COUNT
    // of them, leading zeros included, then COUNT zero bytes. A change
    // rewrites the eight digits of each byte of the value that changed, and
    // its line copies them from there in one piece of fixed size.
    struct alignas(64) Digits {
        static constexpr std::size_t COUNT = 64;
        std::array<char, 2 * COUNT> text;
    };
    // Per variable, all of the above and its value in the last line written
    // of it, in one entry: the loop over an instant's lines keeps one
    // table's address in a register, not three.
    struct Written {
        Tail tail;
        uint64_t last;
        Digits digits;
    };
    std::vector<Written> written_;
    // The decimal digits of the time of Settle's last time line, ending at
    // COUNT, zeros (the character) before them and COUNT zero bytes after:
    // the next instant, mostly a few microseconds on, adds to its last
    // digits, and its line copies them from there in one piece of fixed size.
    struct TimeDigits {
        static constexpr std::size_t COUNT = 20; // of the widest time
        std::array<char, 2 * COUNT> text;
        uint64_t value;
        std::size_t count;
    };
    TimeDigits timeDigits_{};
    // written_[id]'s last value and digits to value.
    void Remember(std::size_t id, uint64_t value) { Note(written_[id], value); }
    static void Note(Written &entry, uint64_t value);
    static void NoteVector(Written &entry, uint64_t value);
    // Entries (ABSENT) for the variables past those of the start, which
    // Settle passes over; coveredEnd_: the end of variables then.
    void Cover(const std::vector<Variable> &variables);
    const Variable *coveredEnd_ = nullptr;
    bool vectorsAsBits_ = false;
    // With vectorsAsBits_, per variable: its bits' codes (none for one bit
    // wide).
    std::vector<std::vector<std::string>> bitCodes_;
    uint64_t lastTime_ = 0;
    bool dumpPending_ = false;
    std::vector<uint64_t> startValues_;
    // The failure of the last file, once it is closed.
    std::string closedFailure_;
};

} // namespace ulvex::sim
