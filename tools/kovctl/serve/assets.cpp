/*
 * Finds a compiled-in panel file by exact, case-sensitive path.
 */
#include "assets.h"

#include <algorithm>

namespace kovctl::serve {

const Asset *FindAsset(std::string_view path) {
    if (path == "/") {
        path = "/index.html";
    }
    const std::span<const Asset> assets = PanelAssets();
    const auto found = std::find_if(assets.begin(), assets.end(),
                                    [&](const Asset &asset) { return asset.path == path; });
    // The pointer is to the table's own entry, not to the local span.
    return found == assets.end() ? nullptr : &*found;
}

} // namespace kovctl::serve
