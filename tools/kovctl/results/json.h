// JSON values as the results and the panel hold them (nlohmann's, keeping
// the order fields were added in), and the one writer of JSON text.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

namespace kovctl {

using Json = nlohmann::ordered_json;

// value as compact JSON: numbers with a fraction in fixed point with up to
// six decimals (as the text shows them), and always valid JSON: bytes that
// are no UTF-8 (an operand in another encoding, say) become U+FFFD.
void WriteJson(std::ostream &out, const Json &value);
std::string JsonText(const Json &value);

// One string as a JSON literal, by the same rules.
std::string JsonString(std::string_view text);

} // namespace kovctl
