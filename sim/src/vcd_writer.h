// A value change dump (IEEE 1364 VCD) written as the simulation runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
    // from now on) and dumps their values.
    bool Open(const char *path, uint64_t time, const std::vector<Variable> &variables);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    std::size_t VariableCount() const { return widths_.size(); }
    // Whether a write to the current or last file failed (a full disk, say).
    bool WriteFailed() const { return writeFailed_; }

    // time never goes back; id must be below VariableCount().
    void Change(uint64_t time, std::size_t id, uint64_t value);

  private:
    void WriteValue(std::size_t id, uint64_t value);
    void Put(std::initializer_list<std::string_view> pieces);

    std::FILE *file_ = nullptr;
    std::vector<unsigned> widths_;
    std::vector<std::string> codes_;
    uint64_t lastTime_ = 0;
    bool writeFailed_ = false;
};

} // namespace ulvex::sim
