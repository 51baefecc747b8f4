// Trace files read back: the simulator's own (one line per access, the
// access in words after '#') and a trace proxy's (records of a fixed size,
// with a sequence number, the thread and the answer of each access; see
// docs/simulator.md, The trace file). The reader is handed the file's text
// and keeps no state of its own: decoding and replaying build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ulvex_sim.h"

namespace ulvex::sim {

struct TraceRecord {
    uint64_t timeUs = 0;
    uint64_t sequence = 0; // the file's own, or the line's place in it
    uint64_t thread = 0;   // 0 where the file has none
    ulvex_sim_access access{};
    int32_t answer = 0;    // what the entry returned (a read: its value)
    bool hasExtra = false; // sequence, thread and answer came from the file
};

struct TraceFile {
    std::vector<TraceRecord> records; // in sequence order
    // Proxy traces: places that held no whole record of the newest lap of
    // the ring (a thread was writing one when the program was killed), not
    // counting the empty end.
    std::size_t cutShort = 0;
    std::vector<std::string> header; // the '#' lines, without the '#'
};

// Reads a trace file's bytes. false with the fault (and its place) in error.
bool ParseTraceFile(std::string_view bytes, TraceFile &file, std::string &error);
// The same for the file at path.
bool ReadTraceFile(const std::string &path, TraceFile &file, std::string &error);

// The module (enum ulvex_sim_module) in each slot as the trace shows it:
// a read of the identification register names it from that read on, and a
// slot's first one names it for the records before.
class TraceModules {
  public:
    explicit TraceModules(const TraceFile &file);
    // The module of record's slot after record (given in order).
    int32_t Next(const TraceRecord &record);
    // What the first identification read of slot named (ULVEX_SIM_EMPTY
    // when none).
    int32_t First(int32_t slot) const { return first_[static_cast<std::size_t>(slot)]; }
    // The firmware version the slot's first firmware read answered, or -1.
    int32_t FirstFirmware(int32_t slot) const { return firmware_[static_cast<std::size_t>(slot)]; }

  private:
    int32_t first_[8] = {};
    int32_t firmware_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t now_[8] = {};
};

// The slot of an address, or -1 off the slots.
int32_t SlotOf(uint32_t address);

// One record in words: "<time_us> <seq> <thread> <the access in words>",
// and a write's answer where it is not 0.
std::string DescribeRecord(const TraceRecord &record, int32_t module);
// One record as a JSON object on one line.
std::string RecordJson(const TraceRecord &record, int32_t module);

} // namespace ulvex::sim
