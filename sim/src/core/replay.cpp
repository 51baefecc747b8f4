/*
 * Rebuilds the recorded setup on a backplane and makes the recorded accesses again in file order.
 * Modules and slot limit are set from the trace before the first access, and the clock is advanced
 * to a record's time before its access is made. Differences from the recorded answers go into the
 * report and do not make the result false.
 */
#include "replay.h"

#include <algorithm>

#include "module_factory.h"

namespace ulvex::sim {

namespace {

// The post-increment lets only the first difference fill in the first_ fields; later ones just
// raise the count.
void Difference(ulvex_sim_replay_report &report, const TraceRecord &record, uint32_t model) {
    if (report.differences++ == 0) {
        report.first_time_us = record.timeUs;
        report.first_sequence = record.sequence;
        report.first_address = record.access.address;
        report.first_recorded = static_cast<uint32_t>(record.answer);
        report.first_model = model;
    }
}

} // namespace

bool Replay(Backplane &backplane, const TraceFile &file, const char *vcdPath,
            ulvex_sim_replay_report &report, std::string &error) {
    report = ulvex_sim_replay_report{};
    report.cut_short = file.cutShort;
    TraceModules modules(file);
    const auto limit = std::find_if(file.records.begin(), file.records.end(), [](const auto &r) {
        return r.access.kind == ULVEX_SIM_SLOT_LIMIT;
    });
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        std::unique_ptr<Module> module = MakeModule(modules.First(slot));
        if (module && modules.FirstFirmware(slot) >= 0) {
            module->SetFirmwareVersion(static_cast<uint8_t>(modules.FirstFirmware(slot)));
        }
        backplane.Place(slot, std::move(module));
        backplane.At(slot).scripted.clear();
        report.modules[slot] = modules.First(slot);
    }
    // Taken from the first such record and set before any access; without one the backplane keeps
    // the limit it has.
    if (limit != file.records.end()) {
        backplane.SetSlotLimit(static_cast<int32_t>(limit->access.value));
    }
    if (vcdPath != nullptr && !backplane.GetTimeline().OpenWaveform(vcdPath, error)) {
        return false;
    }
    Timeline &clock = backplane.GetTimeline();
    report.start_us = clock.Now();
    const uint64_t first = file.records.empty() ? 0 : file.records.front().timeUs;
    for (const TraceRecord &record : file.records) {
        // Threads' records, in sequence order, may be a microsecond out of
        // time order: such a record is made at once.
        const uint64_t due = report.start_us + (record.timeUs >= first ? record.timeUs - first : 0);
        // With start_us 500 and a first record at 1000, a record at 1250 is due at 750. One at 999
        // is due at 500, so the clock stays and the unsigned difference cannot wrap.
        if (due > clock.Now()) {
            backplane.Advance(due - clock.Now());
        }
        const int32_t module = modules.Next(record);
        ++report.records;
        switch (record.access.kind) {
        case ULVEX_SIM_WRITE:
            backplane.PortWrite(record.access.address, record.access.value);
            break;
        case ULVEX_SIM_READ: {
            const auto model = static_cast<uint32_t>(backplane.PortRead(record.access.address));
            const int32_t slot = SlotOf(record.access.address);
            const uint8_t bits =
                slot < 0 ? 0
                         : DeterminedBits(module, (record.access.address - FIRST_SLOT_ADDRESS) %
                                                      SLOT_WINDOW);
            // Only bits in the mask count: with 0xF0, a model answer of 0x12 matches a recorded
            // 0x13. A zero mask leaves the read made but not compared.
            if (bits != 0) {
                ++report.compared;
                if (((model ^ static_cast<uint32_t>(record.answer)) & bits) != 0) {
                    Difference(report, record, model);
                }
            }
            break;
        }
        // Compared in all 32 bits, with no mask.
        default: {
            const auto model = static_cast<uint32_t>(backplane.SlotLimitQuery());
            ++report.compared;
            if (model != static_cast<uint32_t>(record.answer)) {
                Difference(report, record, model);
            }
            break;
        }
        }
    }
    return true;
}

} // namespace ulvex::sim
