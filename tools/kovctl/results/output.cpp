#include "results/output.h"

#include <array>
#include <charconv>
#include <utility>

namespace kovctl {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0
// (a stray continuation byte, an overlong or surrogate form, a cut end).
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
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

std::string Decimal(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 6);
    std::string text(buffer.data(), result.ptr);
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text == "-0" ? "0" : text;
}

std::string Hex(uint64_t value, int digits) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[value & 0xFU]);
        value >>= 4U;
    } while (value != 0);
    while (text.size() < static_cast<size_t>(digits)) {
        text.insert(text.begin(), '0');
    }
    return text;
}

Report::Report(Context &context, const Command &command) : context_(context), command_(command) {}

void Report::Add(std::string_view label, std::string_view key, std::string text, std::string json) {
    fields_.push_back({std::string{label}, std::string{key}, std::move(text), std::move(json)});
}

void Report::Number(std::string_view label, std::string_view key, int64_t value,
                    std::string_view unit) {
    std::string text = std::to_string(value);
    if (!unit.empty()) {
        text += " " + std::string{unit};
    }
    Add(label, key, std::move(text), std::to_string(value));
}

void Report::Real(std::string_view label, std::string_view key, double value,
                  std::string_view unit) {
    std::string text = Decimal(value);
    if (!unit.empty()) {
        text += " " + std::string{unit};
    }
    Add(label, key, std::move(text), Decimal(value));
}

void Report::Text(std::string_view label, std::string_view key, std::string_view value) {
    Add(label, key, std::string{value}, JsonString(value));
}

void Report::Status(int32_t status) {
    const std::string exportName{command_.calls};
    Status(status, kov_export_status_text(exportName.c_str(), status));
}

void Report::Status(int32_t status, const kov_status_text &text) {
    hasStatus_ = true;
    status_ = status;
    statusText_ = text;
}

void Report::Warn(std::string message) {
    warnings_.push_back(std::move(message));
}

int Report::Finish() {
    std::ostream &out = *context_.out;
    if (context_.json) {
        out << "{\"command\":" << JsonString(FullName(command_));
        if (!command_.calls.empty()) {
            out << ",\"export\":" << JsonString(command_.calls);
        }
        for (const Field &field : fields_) {
            // Fields without a key are for readers only.
            if (!field.key.empty()) {
                out << "," << JsonString(field.key) << ":" << field.json;
            }
        }
        if (hasStatus_) {
            out << ",\"status\":" << status_ << ",\"status_name\":" << JsonString(statusText_.name)
                << ",\"status_meaning\":" << JsonString(statusText_.meaning);
        }
        if (!warnings_.empty()) {
            out << ",\"warnings\":[";
            for (std::size_t i = 0; i < warnings_.size(); ++i) {
                out << (i == 0 ? "" : ",") << JsonString(warnings_[i]);
            }
            out << "]";
        }
        out << "}\n";
    } else {
        for (const Field &field : fields_) {
            // Fields without a label are for scripts only.
            if (!field.label.empty()) {
                out << field.label << ": " << field.text << "\n";
            }
        }
        if (hasStatus_) {
            out << "status: " << status_ << " " << statusText_.name;
            if (status_ != 0) {
                out << ": " << statusText_.meaning;
            }
            out << "\n";
        }
        out.flush();
        for (const std::string &warning : warnings_) {
            *context_.err << context_.where << "kovctl " << FullName(command_)
                          << ": warning: " << warning << "\n";
        }
        context_.err->flush();
    }
    out.flush();
    return hasStatus_ && status_ < 0 ? EXIT_FAILED_STATUS : EXIT_OK;
}

int UsageError(Context &context, const Command &command, const std::string &message) {
    const std::string name = FullName(command);
    if (context.json) {
        *context.out << "{\"command\":" << JsonString(name)
                     << ",\"error\":\"usage\",\"message\":" << JsonString(context.where + message)
                     << "}\n";
        context.out->flush();
    } else {
        context.out->flush();
        *context.err << context.where << "kovctl " << name << ": " << message << "\n"
                     << context.where << "usage: kovctl " << name
                     << (command.operands.empty() && command.options.empty() ? "" : " ")
                     << OperandsUsage(command) << "\n";
        context.err->flush();
    }
    return EXIT_USAGE;
}

int Unavailable(Context &context, const Command &command, const std::string &message) {
    const std::string name = FullName(command);
    if (context.json) {
        *context.out << "{\"command\":" << JsonString(name)
                     << ",\"error\":\"unavailable\",\"message\":" << JsonString(message) << "}\n";
        context.out->flush();
    } else {
        context.out->flush();
        *context.err << context.where << "kovctl " << name << ": " << message << "\n";
        context.err->flush();
    }
    return EXIT_UNAVAILABLE;
}

} // namespace kovctl
