// Applying the backplane's settings (sim_config.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "module_factory.h"
#include "session.h"
#include "sim_config.h"
#include "trace_sink.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {

// Whether path can be written, without emptying a file that is there.
bool Writable(const std::string &path, const char *what, std::vector<std::string> &errors) {
    // Append mode creates a missing file but keeps the contents of an existing one. A file created
    // here stays behind, empty, even when ApplyConfig then refuses because the other path failed.
    std::FILE *file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        errors.push_back(std::string("the ") + what + " file " + path +
                         " cannot be written: " + std::strerror(errno));
        return false;
    }
    (void)std::fclose(file);
    return true;
}

void Report(const std::vector<std::string> &errors) {
    for (const std::string &error : errors) {
        (void)std::fprintf(stderr, "ulvex_sim: %s\n", error.c_str());
    }
}

} // namespace

// Both output paths are probed before the reset, so a path that cannot be written leaves the
// backplane as it was. A failure after that point returns false with the new layout already in
// place.
bool ApplyConfig(Backplane &backplane, const SimConfig &config, std::vector<std::string> &errors,
                 SavedState *saved) {
    // Both checks run before either result is tested, so one call reports both bad paths.
    const bool vcdOk = config.vcdPath.empty() || Writable(config.vcdPath, "waveform", errors);
    const bool traceOk = config.tracePath.empty() || Writable(config.tracePath, "trace", errors);
    if (!vcdOk || !traceOk) {
        return false;
    }
    backplane.Reset();
    // A saved state takes the place of the modules, firmware versions and slot limit in config;
    // the trace and waveform paths still come from config.
    if (saved != nullptr) {
        ApplyState(backplane, *saved);
    } else {
        for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            backplane.Place(slot, MakeModule(config.modules[index]));
            // A slot without a module has nothing to carry a firmware version, so its setting is
            // ignored.
            if (Module *module = backplane.At(slot).module.get();
                module != nullptr && config.firmware[index]) {
                module->SetFirmwareVersion(*config.firmware[index]);
            }
        }
        backplane.SetSlotLimit(config.slotLimit);
    }
    bool applied = true;
    if (!config.tracePath.empty()) {
        auto sink = MakeTraceSink(config.tracePath, backplane.GetTimeline());
        if (!sink) {
            errors.push_back("the trace file " + config.tracePath + " cannot be written");
            applied = false;
        }
        // Runs on failure too: the null sink then replaces any sink set earlier.
        backplane.GetTrace().SetSink(std::move(sink));
    }
    // After the modules, so that the file has their signals.
    if (!config.vcdPath.empty() && !backplane.GetTimeline().OpenWaveform(config.vcdPath.c_str())) {
        errors.push_back("the waveform file " + config.vcdPath + " cannot be written");
        applied = false;
    }
    return applied;
}

bool LoadConfig(Backplane &backplane, const char *source) {
    std::vector<std::string> errors;
    if (source == nullptr) {
        source = std::getenv(ULVEX_SIM_CONFIG_VARIABLE);
    }
    const SimConfig config =
        source != nullptr && *source != '\0' ? ReadConfigSource(source, errors) : DefaultConfig();
    // Settings with read errors do not reach ApplyConfig, so they leave the backplane untouched.
    const bool applied = errors.empty() && ApplyConfig(backplane, config, errors);
    Report(errors);
    return applied;
}

// A session the program cannot use stops it before anything runs: it must
// never run on, or save over the session, a state other than the one asked for.
[[noreturn]] void StopForSession(const std::vector<std::string> &errors) {
    Report(errors);
    (void)std::fprintf(stderr, "ulvex_sim: the session cannot be used: stopped (exit status %d)\n",
                       SESSION_EXIT_STATUS);
    (void)std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers and need not flush streams, hence the fflush
    // before it.
    std::_Exit(SESSION_EXIT_STATUS);
}

bool ApplyStartupConfig(Backplane &backplane) {
    std::vector<std::string> errors;
    const char *source = std::getenv(ULVEX_SIM_CONFIG_VARIABLE);
    const bool configured = source != nullptr && *source != '\0';
    const SimConfig config = configured ? ReadConfigSource(source, errors) : DefaultConfig();
    std::unique_ptr<SavedState> saved;
    // A configuration that fails with a session named by the caller would
    // run, and be saved, on the default layout.
    if (!errors.empty() && SessionRequested()) {
        StopForSession(errors);
    }
    if (errors.empty() && !OpenSession(config, configured ? source : nullptr, saved, errors)) {
        StopForSession(errors);
    }
    if (SessionHeld()) {
        // If OpenSession left saved null, the modules named in config are placed instead.
        if (!ApplyConfig(backplane, config, errors, saved.get())) {
            // Must come before StopForSession, which does not return.
            AbandonSession();
            StopForSession(errors);
        }
        return true;
    }
    // LoadConfig reads the variable again and prints its own errors, so those gathered here are
    // dropped.
    errors.clear();
    if (LoadConfig(backplane, nullptr)) {
        return true;
    }
    (void)std::fprintf(stderr, "ulvex_sim: " ULVEX_SIM_CONFIG_VARIABLE
                               " not applied; the backplane has the default layout\n");
    errors.clear();
    // LoadConfig may have failed after placing modules, so the backplane is reset and filled
    // again. The result stays false to tell the caller that the requested settings are not in use.
    ApplyConfig(backplane, DefaultConfig(), errors);
    return false;
}

} // namespace ulvex::sim
