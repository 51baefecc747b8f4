// Where port accesses go besides the trace's ring: a sink sees each access
// as it is made, so a file of them is complete however small the ring.
//
// MakeTraceSink is the one place that picks the sink a configured trace file
// gets; a writer of another format plugs in there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output_file.h"
#include "timeline.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

class TraceSink {
  public:
    virtual ~TraceSink() = default;
    // module: what the access's slot held (enum ulvex_sim_module).
    virtual void Record(const ulvex_sim_access &access, int32_t module) = 0;
    virtual const std::string &Path() const = 0;
    // How writing the file failed, or "" while all went well. Reading it
    // counts as telling the program, so the close does not repeat it.
    virtual std::string TakeFailure() = 0;
};

// One text line per access, with the time it was made at and the access in
// words after a '#':
//   <time_us> R <address> <value>  # <decoded>   a read and the value it returned
//   <time_us> W <address> <value>  # <decoded>   a write and the value passed (32 bits)
//   <time_us> L <result>  # <decoded>            a slot-limit query and its result
// address and value in hex (0x...), result in decimal; <decoded> as the
// trace decoder words it, e.g. "slot 2 PWM W r14 config: prescaler 4, ...".
// The file (output_file.h) holds every line as soon as the access is made.
class TraceTextFile final : public TraceSink {
  public:
    // Empties file and writes the heading. If that fails, the sink writes
    // nothing and TakeFailure() says why.
    static std::unique_ptr<TraceTextFile> Start(std::unique_ptr<OutputFile> file,
                                                const Timeline &clock);
    TraceTextFile(const TraceTextFile &) = delete;
    TraceTextFile &operator=(const TraceTextFile &) = delete;
    ~TraceTextFile() override = default;

    void Record(const ulvex_sim_access &access, int32_t module) override;
    const std::string &Path() const override { return file_->Path(); }
    std::string TakeFailure() override;

  private:
    TraceTextFile(std::unique_ptr<OutputFile> file, const Timeline &clock);

    std::unique_ptr<OutputFile> file_;
    const Timeline &clock_;
};

// The sink a trace file gets (never null; see TraceTextFile::Start).
std::unique_ptr<TraceSink> MakeTraceSink(std::unique_ptr<OutputFile> file, const Timeline &clock);

} // namespace ulvex::sim
