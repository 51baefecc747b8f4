/*
 * Keeps at most one session file for the process and saves a backplane's state into it. A request
 * has to come before OpenSession, which picks the path, checks it against the other files, takes
 * hold of the file and hands back the state it held. From then on SaveSession writes the state on
 * demand and an exit handler writes it a last time, unless AbandonSession let the file go first.
 * The functions share the request, the held file and the backplane pointer as function-local
 * statics.
 */
#include "session.h"

#include <cstdio>
#include <cstdlib>

#include "backplane_lock.h"
#include "file_identity.h"
#include "session_file.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

namespace {

struct Request {
    bool given = false; // by ulvex_sim_session_use
    bool none = false;  // given as null: no session
    std::string path;
    bool fresh = false;
    bool started = false;
};

Request &TheRequest() {
    static Request request;
    return request;
}

std::unique_ptr<SessionFile> &Held() {
    static std::unique_ptr<SessionFile> held;
    return held;
}

// The backplane whose state the process's end saves.
const Backplane *&SavedFrom() {
    static const Backplane *backplane = nullptr;
    return backplane;
}

constexpr const char *KIND_WORDS[] = {"no module", "a PWM module", "an encoder module"};

// SavedFrom is set together with Held, so it is not null while a session is held; the backplane
// has to live until this runs. The result is dropped because SaveSession has already printed a
// failure.
void SaveAtExit() {
    const BackplaneGuard guard;
    if (SessionHeld()) {
        (void)SaveSession(*SavedFrom());
        Held().reset();
    }
}

std::string Describe(int32_t kind) {
    return kind >= 0 && kind < 3 ? KIND_WORDS[kind] : "an unknown module";
}

} // namespace

// Null asks for no session at all, while an empty path is refused. Until the session is opened, a
// later request replaces an earlier one.
bool RequestSession(const char *path, bool fresh) {
    Request &request = TheRequest();
    if (request.started || (path != nullptr && *path == '\0')) {
        return false;
    }
    request.given = true;
    request.none = path == nullptr;
    request.path = path != nullptr ? path : "";
    request.fresh = fresh;
    return true;
}

bool SessionHeld() {
    return Held() != nullptr;
}

bool OpenSession(const Backplane &backplane, const SimConfig &config, const char *configSource,
                 std::unique_ptr<SavedState> &saved, std::vector<std::string> &errors) {
    Request &request = TheRequest();
    // Set before anything can fail, so even a refused opening ends the time for requests.
    request.started = true;
    const std::string path = request.given ? request.path : config.sessionPath;
    // True here means only that nothing went wrong: no file is held and saved is left as it was.
    if ((request.given && request.none) || path.empty()) {
        return true;
    }
    const std::string where = "session " + path + ": ";
    for (const auto &[other, what] : {std::pair{config.vcdPath, "the waveform file"},
                                      std::pair{config.tracePath, "the trace file"}}) {
        if (!other.empty() && SameFile(path, other)) {
            errors.push_back(where + "is also " + what + "; name another file for one of them");
        }
    }
    // A source with '=' in it is not compared as a file name.
    if (configSource != nullptr && std::string_view{configSource}.find('=') == std::string::npos &&
        SameFile(path, configSource)) {
        errors.push_back(where + "is also the configuration file " ULVEX_SIM_CONFIG_VARIABLE
                                 " names");
    }
    // Clashes are gathered first and refused together, before the file is held. Errors already in
    // the list on entry refuse the session too.
    if (!errors.empty()) {
        return false;
    }
    std::string error;
    std::string notice;
    auto file = SessionFile::Hold(path, error, notice);
    if (!file) {
        errors.push_back(where + error);
        return false;
    }
    if (!notice.empty()) {
        (void)std::fprintf(stderr, "ulvex_sim: %s%s\n", where.c_str(), notice.c_str());
    }
    std::string text;
    bool exists = false;
    // A fresh session skips the read, so exists stays false and old contents are neither parsed
    // nor checked.
    if (!request.fresh && !file->Read(text, exists, error)) {
        errors.push_back(where + error);
    } else if (!request.fresh && exists) {
        auto state = std::make_unique<SavedState>();
        if (!ParseState(text, *state, error)) {
            errors.push_back(where + "not a session this simulator can load (" + error +
                             "); start a fresh one (kovctl --new-session), or name another file");
        }
        // Skipped after a failed parse and ended by the first mismatch. A slot the configuration
        // does not name accepts whatever the session holds.
        for (int32_t slot = 0; errors.empty() && slot < SLOT_COUNT; ++slot) {
            const auto index = static_cast<std::size_t>(slot);
            if (config.slotNamed[index] && state->KindAt(slot) != config.modules[index]) {
                errors.push_back(where + "holds " + Describe(state->KindAt(slot)) + " in slot " +
                                 std::to_string(slot) +
                                 " where " ULVEX_SIM_CONFIG_VARIABLE " names " +
                                 Describe(config.modules[index]) +
                                 "; start a fresh session (kovctl --new-session), or name the "
                                 "session's layout");
            }
        }
        saved = std::move(state);
    }
    if (!errors.empty()) {
        // The state was moved out even when a check failed, so it is taken back here.
        saved.reset();
        file->Abandon();
        return false;
    }
    Held() = std::move(file);
    SavedFrom() = &backplane;
    // Registered once, however often sessions are opened. Held's static was constructed before
    // this, so at exit the handler runs before it is destroyed.
    static const bool registered = std::atexit(&SaveAtExit) == 0;
    (void)registered;
    return true;
}

void AbandonSession() {
    if (Held()) {
        Held()->Abandon();
        Held().reset();
    }
}

// Takes no lock itself; SaveAtExit holds the guard around it. After a failed write the session
// stays held, so a later call can try again.
bool SaveSession(const Backplane &backplane) {
    if (!SessionHeld()) {
        return false;
    }
    std::string error;
    if (!Held()->Write(SaveState(backplane), error)) {
        (void)std::fprintf(stderr, "ulvex_sim: session %s: %s\n", Held()->Path().c_str(),
                           error.c_str());
        return false;
    }
    return true;
}

} // namespace ulvex::sim
