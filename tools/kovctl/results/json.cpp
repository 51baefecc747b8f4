/*
 * Writes JSON values as compact text on a stream. WriteJson walks objects and arrays recursively
 * and sends strings and keys through JsonString and fractions through Decimal, so numbers look the
 * same here as in the text form. JsonString steps through its input by the sequence lengths
 * Utf8Length reports. JsonText is the same writer with a string as its target.
 */
#include "results/json.h"

#include <sstream>

#include "results/output.h"

namespace kovctl {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0
// (a stray continuation byte, an overlong or surrogate form, a cut end).
std::size_t Utf8Length(std::string_view text) {
    // Bytes are compared as unsigned, since a plain char may be negative from 0x80 up. The text
    // must not be empty: byte 0 is read at once.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte has a narrower range: after E0 it starts at A0 (below is overlong),
        // after ED it ends at 9F (above are surrogates).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to stay within
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so no byte past the end is read.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

// Always valid JSON: bytes that are no UTF-8 (an operand in another
// encoding, say) become U+FFFD, as a UTF-8 decoder shows them.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const char c = text.front();
        const std::size_t length = Utf8Length(text);
        if (length == 0) {
            out += "\\ufffd";
            // Only one byte is dropped, so reading resumes at the next one: C3 41 gives U+FFFD and
            // then "A", and a cut E2 82 gives two U+FFFD.
            text.remove_prefix(1);
            continue;
        }
        if (length > 1) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        text.remove_prefix(1);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                out += "\\u00" + Hex(static_cast<unsigned char>(c), 2);
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void WriteJson(std::ostream &out, const Json &value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out << '{';
        bool first = true;
        for (const auto &[key, item] : value.items()) {
            out << (first ? "" : ",") << JsonString(key) << ':';
            WriteJson(out, item);
            first = false;
        }
        out << '}';
        break;
    }
    case Json::value_t::array: {
        out << '[';
        bool first = true;
        for (const Json &item : value) {
            out << (first ? "" : ",");
            WriteJson(out, item);
            first = false;
        }
        out << ']';
        break;
    }
    case Json::value_t::string:
        out << JsonString(value.get_ref<const std::string &>());
        break;
    case Json::value_t::number_float:
        // Six decimals at most, so 0.1 + 0.2 is written as 0.3 and 50.0 as 50.
        out << Decimal(value.get<double>());
        break;
    default:
        out << value.dump(); // null, booleans, whole numbers
    }
}

std::string JsonText(const Json &value) {
    std::ostringstream out;
    WriteJson(out, value);
    return out.str();
}

} // namespace kovctl
