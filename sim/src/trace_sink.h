// Where port accesses go besides the trace's ring: a sink sees each access
// as it is made, so a file of them is complete however small the ring.
//
// MakeTraceSink is the one place that picks the sink a configured trace file
// gets; a writer of another format plugs in there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "timeline.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    // module: what the access's slot held (enum ulvex_sim_module).
    virtual void Record(const ulvex_sim_access &access, int32_t module) = 0;
};

// One text line per access, with the time it was made at and the access in
// words after a '#':
//   <time_us> R <address> <value>  # <decoded>   a read and the value it returned
//   <time_us> W <address> <value>  # <decoded>   a write and the value passed (32 bits)
//   <time_us> L <result>  # <decoded>            a slot-limit query and its result
// address and value in hex (0x...), result in decimal; <decoded> as the
// trace decoder words it, e.g. "slot 2 PWM W r14 config: prescaler 4, ...".
class TraceTextFile final : public TraceSink {
  public:
    // null if path cannot be written.
    static std::unique_ptr<TraceTextFile> Open(const std::string &path, const Timeline &clock);
    TraceTextFile(const TraceTextFile &) = delete;
    TraceTextFile &operator=(const TraceTextFile &) = delete;
    // Closes the file; a failed write is reported on stderr, not lost.
    ~TraceTextFile() override;

    void Record(const ulvex_sim_access &access, int32_t module) override;

  private:
    TraceTextFile(std::FILE *file, std::string path, const Timeline &clock);

    std::FILE *file_;
    std::string path_;
    const Timeline &clock_;
    bool failed_ = false;
};

// The sink a trace file at path gets; null if it cannot be written.
std::unique_ptr<TraceSink> MakeTraceSink(const std::string &path, const Timeline &clock);

} // namespace ulvex::sim
