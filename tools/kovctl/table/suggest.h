// "Did you mean": the known name closest to a mistyped one.
#pragma once

#include <span>
#include <string_view>

namespace kovctl {

// The candidate within two edits (insertions, deletions, substitutions or
// swaps of neighbours) of word, the closest first; empty when none is.
std::string_view Suggest(std::string_view word, std::span<const std::string_view> candidates);

} // namespace kovctl
