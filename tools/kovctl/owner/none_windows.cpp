// Windows builds run a session in-process until the owner's named pipe is
// there: the seams answer as if no owner existed.
#include "owner.h"
#include "watch_step.h"

namespace kovctl::owner {

std::optional<int> RunAsClient(Context & /*context*/, std::vector<std::string> & /*tokens*/) {
    return std::nullopt;
}

WatchStep *ActiveWatchStep() {
    return nullptr;
}

} // namespace kovctl::owner
