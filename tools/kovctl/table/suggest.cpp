#include "table/suggest.h"

#include <algorithm>
#include <vector>

namespace kovctl {

namespace {

constexpr size_t MAX_EDITS = 2;

// Optimal string alignment distance: Levenshtein plus swaps of neighbours,
// the commonest slip of a typing hand.
size_t Distance(std::string_view a, std::string_view b) {
    const size_t width = b.size() + 1;
    std::vector<size_t> d((a.size() + 1) * width);
    const auto at = [&](size_t i, size_t j) -> size_t & { return d[i * width + j]; };
    for (size_t i = 0; i <= a.size(); ++i) {
        at(i, 0) = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        at(0, j) = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(a.size(), b.size());
}

} // namespace

std::string_view Suggest(std::string_view word, std::span<const std::string_view> candidates) {
    std::string_view best;
    size_t bestDistance = MAX_EDITS + 1;
    for (const std::string_view candidate : candidates) {
        // A word of one or two letters is within two edits of everything short.
        const size_t allowed = std::min(MAX_EDITS, std::max<size_t>(1, candidate.size() / 3));
        const size_t distance = Distance(word, candidate);
        if (distance <= allowed && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace kovctl
