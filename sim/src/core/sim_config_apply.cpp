// Applying the backplane's settings (sim_config.h).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "module_factory.h"
#include "output_file.h"
#include "pwm_module.h"
#include "session.h"
#include "sim_config.h"
#include "stop_notice.h"
#include "trace_sink.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {

void Report(const std::vector<std::string> &errors) {
    for (const std::string &error : errors) {
        (void)std::fprintf(stderr, "ulvex_sim: %s\n", error.c_str());
    }
}

// The output file at path opened, but not yet emptied; null (and a message)
// if it cannot be.
std::unique_ptr<OutputFile> OpenOutput(const std::string &path, const char *what,
                                       std::vector<std::string> &errors) {
    if (path.empty()) {
        return nullptr;
    }
    std::string reason;
    auto file = OutputFile::Open(path, what, reason);
    if (!file) {
        errors.push_back(std::string("the ") + what + " file " + path +
                         " cannot be written: " + reason);
    }
    return file;
}

} // namespace

bool ApplyConfig(Backplane &backplane, const SimConfig &config, std::vector<std::string> &errors,
                 SavedState *saved) {
    // Files are found (and made, where missing) before anything changes,
    // and taken back on a refusal, so a refused configuration leaves the
    // backplane and every file as they were. They are emptied only after
    // the reset, which closes the outputs that may be these same files.
    auto vcdFile = OpenOutput(config.vcdPath, "waveform", errors);
    auto traceFile = OpenOutput(config.tracePath, "trace", errors);
    if (!errors.empty()) {
        for (auto *file : {vcdFile.get(), traceFile.get()}) {
            if (file != nullptr) {
                file->Discard();
            }
        }
        return false;
    }
    backplane.Reset();
    backplane.GetTimeline().SetWaveformCountsAsBits(config.vcdCountsAsBits);
    if (saved != nullptr) {
        ApplyState(backplane, *saved);
    } else {
        for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            backplane.Place(slot, MakeModule(config.modules[index]));
            if (Module *module = backplane.At(slot).module.get();
                module != nullptr && config.firmware[index]) {
                module->SetFirmwareVersion(*config.firmware[index]);
            }
            // Not through ModuleAs: this may run inside the backplane's first use.
            if (Module *module = backplane.At(slot).module.get();
                module != nullptr && module->Kind() == PwmModule::KIND &&
                config.zeroPairFull[index]) {
                static_cast<PwmModule *>(module)->SetZeroPair(pwm_rules::ZeroPair::Full);
            }
        }
        backplane.SetSlotLimit(config.slotLimit);
    }
    // From here on a failure (a disk that is full already, a device that
    // takes nothing) is the output's, as any later one would be: the layout
    // stands, and the failure is said now and kept for the outputs' state.
    std::vector<std::string> failures;
    if (traceFile) {
        auto sink = MakeTraceSink(std::move(traceFile), backplane.GetTimeline());
        failures.push_back(sink->TakeFailure());
        backplane.GetTrace().SetSink(std::move(sink));
    }
    // After the modules, so that the file has their signals.
    if (vcdFile) {
        std::string error;
        (void)backplane.GetTimeline().StartWaveform(std::move(vcdFile), error);
        failures.push_back(error);
    }
    for (const std::string &failure : failures) {
        if (!failure.empty()) {
            (void)std::fprintf(stderr, "ulvex_sim: %s\n", failure.c_str());
        }
    }
    return true;
}

bool LoadConfig(Backplane &backplane, const char *source) {
    std::vector<std::string> errors;
    if (source == nullptr) {
        source = std::getenv(ULVEX_SIM_CONFIG_VARIABLE);
    }
    const SimConfig config =
        source != nullptr && *source != '\0' ? ReadConfigSource(source, errors) : DefaultConfig();
    const bool applied = errors.empty() && ApplyConfig(backplane, config, errors);
    Report(errors);
    return applied;
}

// A session the program cannot use stops it before anything runs: it must
// never run on, or save over the session, a state other than the one asked for.
[[noreturn]] void StopForSession(const std::vector<std::string> &errors) {
    Report(errors);
    std::string faults;
    for (const std::string &error : errors) {
        faults += (faults.empty() ? "" : "\n") + error;
    }
    TellStop(faults + (faults.empty() ? "" : "\n") + "the session cannot be used: stopped");
    (void)std::fprintf(stderr, "ulvex_sim: the session cannot be used: stopped (exit status %d)\n",
                       ULVEX_SIM_CONFIG_EXIT_STATUS);
    (void)std::fflush(nullptr);
    std::_Exit(ULVEX_SIM_CONFIG_EXIT_STATUS);
}

bool ApplyStartupConfig(Backplane &backplane) {
    std::vector<std::string> errors;
    const char *source = std::getenv(ULVEX_SIM_CONFIG_VARIABLE);
    const bool configured = source != nullptr && *source != '\0';
    const SimConfig config = configured ? ReadConfigSource(source, errors) : DefaultConfig();
    std::unique_ptr<SavedState> saved;
    if (errors.empty() &&
        !OpenSession(backplane, config, configured ? source : nullptr, saved, errors)) {
        StopForSession(errors);
    }
    if (errors.empty() && ApplyConfig(backplane, config, errors, saved.get())) {
        return true;
    }
    // Never saved over: the session is let go of, and the fault stays
    // pending as any faulty configuration does.
    AbandonSession();
    std::string pending;
    for (const std::string &error : errors) {
        pending += (pending.empty() ? "" : "\n") + error;
    }
    backplane.SetPendingConfigError(std::move(pending));
    return false;
}

} // namespace ulvex::sim
