// A value change dump (IEEE 1364 VCD) written as the simulation runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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
    // from now on) and dumps their values. false, with the reason in error,
    // when the file cannot be opened or its first lines not written.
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
    }
    bool IsOpen() const { return file_ != nullptr; }
    const std::string &Path() const { return path_; }
    std::size_t VariableCount() const { return widths_.size(); }
    // How the current or last file failed a write (a full disk, say), or ""
    // while all went well. Reading it counts as telling the program.
    std::string TakeFailure();

    // time never goes back; id must be below VariableCount().
    void Change(uint64_t time, std::size_t id, uint64_t value);

  private:
    class Line;
    // value's line: the value and the identifier code.
    void AddValue(Line &line, std::size_t id, uint64_t value) const;
    void Put(std::initializer_list<std::string_view> pieces);

    std::unique_ptr<OutputFile> file_;
    std::string path_;
    std::vector<unsigned> widths_;
    std::vector<std::string> codes_;
    // What follows each variable's value on its line: for a vector the
    // space, then the identifier code and the newline, copied in one piece.
    struct Tail {
        static constexpr std::size_t ROOM = 16;
        std::array<char, ROOM> text;
        std::size_t size;
    };
    std::vector<Tail> tails_;
    uint64_t lastTime_ = 0;
    // The failure of the last file, once it is closed.
    std::string closedFailure_;
};

} // namespace ulvex::sim
