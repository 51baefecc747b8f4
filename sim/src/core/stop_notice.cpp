/*
 * Keeps the program's one stop handler in an atomic, loaded once per call so that the pointer
 * tested is the one called.
 */
#include "stop_notice.h"

#include <atomic>

namespace ulvex::sim {

namespace {
std::atomic<ulvex_sim_stop_handler> stopHandler{nullptr};
} // namespace

void SetStopHandler(ulvex_sim_stop_handler handler) {
    stopHandler.store(handler);
}

void TellStop(const std::string &faults) {
    if (const ulvex_sim_stop_handler handler = stopHandler.load(); handler != nullptr) {
        handler(faults.c_str());
    }
}

} // namespace ulvex::sim
