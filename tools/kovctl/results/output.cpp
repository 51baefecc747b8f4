/*
 * Builds a command's result and sends it where the context asks. A handler fills a Report, whose
 * Finish sets the exit code and the failure sentence and passes the Result to Deliver; UsageError
 * and Unavailable make a Result without a Report and end in Deliver as well. Deliver keeps the
 * result, writes it as one JSON line or prints it as text, with errors and warnings on the error
 * stream. Decimal and Hex are the number formats shared by these outputs.
 */
#include "results/output.h"

#include <array>
#include <charconv>
#include <utility>

namespace kovctl {

std::string Decimal(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 6);
    std::string text(buffer.data(), result.ptr);
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        // Zeros are cut only behind a point: "12.500000" becomes "12.5", and "100.000000" becomes
        // "100." and then "100", its own zeros kept.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0", which is
    // shown without its sign.
    return text == "-0" ? "0" : text;
}

// digits is a least width, not a limit: 0x1F with 4 gives "001F", while 0x123 with 2 stays "123".
// The do loop gives a value of 0 its one digit.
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

namespace {

// A field's text with its unit, as the text form shows it.
std::string WithUnit(std::string text, std::string_view unit) {
    if (!unit.empty()) {
        text += " " + std::string{unit};
    }
    return text;
}

} // namespace

Json Result::ToJson() const {
    Json json = Json::object();
    json["command"] = command;
    // A command that did not run has only its error to tell, so no calls, fields or status follow.
    if (!error.empty()) {
        json["error"] = error;
        json["message"] = message;
        return json;
    }
    if (!calls.empty()) {
        // A single function goes out as the string "export", several as the array "calls"; a
        // reader has to expect either key.
        if (calls.find(' ') == std::string::npos) {
            json["export"] = calls;
        } else {
            Json list = Json::array();
            std::string_view names = calls;
            while (!names.empty()) {
                // For the last name space is npos, so substr takes the whole rest and names
                // becomes empty, which ends the loop.
                const std::size_t space = names.find(' ');
                list.push_back(std::string{names.substr(0, space)});
                names =
                    space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
            }
            json["calls"] = list;
        }
    }
    for (const Field &field : fields) {
        // Fields without a key are for readers only.
        if (!field.key.empty()) {
            // Two fields with the same key leave one entry, with the later value.
            json[field.key] = field.value;
        }
    }
    if (hasStatus) {
        json["status"] = status;
        json["status_name"] = statusText.name;
        json["status_meaning"] = statusText.meaning;
    }
    if (!warnings.empty()) {
        json["warnings"] = warnings;
    }
    return json;
}

// Leaves out warnings and the failure sentence, which Deliver writes to the error stream.
void Result::PrintText(std::ostream &out) const {
    for (const Field &field : fields) {
        // Fields without a label are for scripts only.
        if (!field.label.empty()) {
            out << field.label << ": " << field.text << "\n";
        }
    }
    if (hasStatus) {
        out << "status: " << status << " " << statusText.name;
        if (status != 0) {
            out << ": " << statusText.meaning;
        }
        out << "\n";
    }
}

// Keeps references to the context and the command, so both must outlive the report. The calls are
// copied now because Status looks up its text by them.
Report::Report(Context &context, const Command &command) : context_(context), command_(command) {
    result_.command = FullName(command);
    result_.calls = command.calls;
}

Report::Report(Context &context, const Command &command, const Values &values)
    : Report(context, command) {
    // Only the address is kept; the values must still exist when Finish names them in a failure.
    values_ = &values;
}

namespace {

// An item holds its value in the member that fits the operand's type; types not handled in the
// switch's returns use the whole number.
std::string ValueOf(const Operand &operand, const Values::Item &item) {
    switch (operand.type) {
    case OperandType::UNSIGNED:
        return std::to_string(item.wide);
    case OperandType::FLOAT:
        return Decimal(item.real);
    case OperandType::TEXT:
    case OperandType::REST:
    case OperandType::BITS:
        return item.text;
    case OperandType::WHOLE:
    case OperandType::CHOICE:
        break;
    }
    return std::to_string(item.whole);
}

// Both drivers' name for a slot without their kind of module.
constexpr std::string_view NO_MODULE = "ERR_MODULE_ID";

// The operand a failing status refuses, by the row, with its value; or the
// status alone.
std::string Failure(const Command &command, const Values &values, int32_t status,
                    const kov_status_text &text) {
    const std::string code = std::to_string(status) + " " + text.name;
    const std::span<const Operand> operands = command.operands;
    // Tries the most specific sentence first: an empty or wrong slot, then an operand the row ties
    // to this status, then the status with all given operands. The slot case applies only when the
    // slot is the row's first operand.
    if (text.name != nullptr && text.name == NO_MODULE && !operands.empty() &&
        operands.front().what == "slot" && values.Has(0)) {
        const bool encoder = command.calls.starts_with("kov_Ostrin");
        return "slot " + ValueOf(operands.front(), values.First(0)) + " holds no " +
               (encoder ? "encoder" : "PWM") + " module (" + code +
               "): kovctl scan shows what each slot holds";
    }
    for (std::size_t at = 0; at < operands.size(); ++at) {
        const Operand &operand = operands[at];
        // Without a text for what is accepted the sentence could not be finished, so such an
        // operand is passed over. The first match in row order wins.
        if (operand.refusedAs == status && !operand.accepts.empty() && values.Has(at)) {
            return std::string{operand.what} + " " + ValueOf(operand, values.First(at)) +
                   " is refused (" + code + "): the driver takes " + std::string{operand.accepts};
        }
    }
    std::string given;
    for (std::size_t at = 0; at < operands.size(); ++at) {
        if (values.Has(at) && !operands[at].what.empty()) {
            // The first operand opens the bracket and later ones add a comma, as in " (slot 2,
            // duty 50"; the return closes it.
            given += given.empty() ? " (" : ", ";
            given += std::string{operands[at].what} + " " + ValueOf(operands[at], values.First(at));
        }
    }
    return "failed: " + code + ": " + text.meaning + (given.empty() ? "" : given + ")");
}

} // namespace

void Report::Add(std::string_view label, std::string_view key, std::string text, Json value) {
    result_.fields.push_back(
        {std::string{label}, std::string{key}, std::move(text), std::move(value)});
}

void Report::Number(std::string_view label, std::string_view key, int64_t value,
                    std::string_view unit) {
    // The unit goes into the text only: 20 with "us" reads "20 us" but stays the number 20 in
    // JSON.
    Add(label, key, WithUnit(std::to_string(value), unit), value);
}

void Report::Real(std::string_view label, std::string_view key, double value,
                  std::string_view unit) {
    Add(label, key, WithUnit(Decimal(value), unit), value);
}

void Report::Text(std::string_view label, std::string_view key, std::string_view value) {
    Add(label, key, std::string{value}, std::string{value});
}

void Report::Status(int32_t status) {
    Status(status, kov_export_status_text(result_.calls.c_str(), status));
}

// A second call replaces the first status; a result holds one.
void Report::Status(int32_t status, const kov_status_text &text) {
    result_.hasStatus = true;
    result_.status = status;
    result_.statusText = text;
}

void Report::Warn(std::string message) {
    result_.warnings.push_back(std::move(message));
}

int Report::Finish() {
    // Only a negative status fails. A positive one is printed with its meaning and still exits
    // with EXIT_OK.
    result_.exitCode = result_.hasStatus && result_.status < 0 ? EXIT_FAILED_STATUS : EXIT_OK;
    if (result_.exitCode == EXIT_FAILED_STATUS) {
        // Failure needs a reference, so a report made without operands lends it an empty set.
        static const Values NONE;
        result_.failure = Failure(command_, values_ != nullptr ? *values_ : NONE, result_.status,
                                  result_.statusText);
        // WriteFailed matters only here: without a failing status the exit code stays EXIT_OK.
        result_.exitCode = writeFailed_ ? EXIT_OUTPUT_FAILED : EXIT_FAILED_STATUS;
    }
    // The result is moved out, so Finish must be the last call on a report.
    return Deliver(context_, std::move(result_));
}

Json Located(const Context &context, const Json &object) {
    if (context.line == 0) {
        return object;
    }
    Json located = Json::object();
    const auto locate = [&] {
        if (!context.file.empty()) {
            located["file"] = context.file;
        }
        located["line"] = context.line;
    };
    // The keys keep the order they are added in, so the place is set by when locate runs: now if
    // there is no "command", otherwise right after it is copied.
    if (!object.contains("command")) {
        locate();
    }
    for (const auto &[key, value] : object.items()) {
        located[key] = value;
        if (key == "command") {
            locate();
        }
    }
    return located;
}

int Deliver(Context &context, Result result) {
    // Read before the result may be moved into context.keep.
    const int exitCode = result.exitCode;
    std::ostream &out = *context.out;
    if (context.keep != nullptr) {
        *context.keep = std::move(result);
    } else if (context.json) {
        WriteJson(out, Located(context, result.ToJson()));
        out << "\n";
    } else if (!result.error.empty()) {
        // Output written so far is flushed before the error, so the two keep their order on a
        // shared terminal.
        out.flush();
        *context.err << context.where << "kovctl " << result.command << ": " << result.message
                     << "\n";
        if (result.error == "usage") {
            *context.err << context.where << "usage: kovctl " << result.command
                         << (result.usage.empty() ? "" : " ") << result.usage << "\n";
        }
        context.err->flush();
    } else {
        // quiet silences the fields and the status, not the warnings or the failure.
        if (!context.quiet) {
            result.PrintText(out);
            out.flush();
        }
        for (const std::string &warning : result.warnings) {
            *context.err << context.where << "kovctl " << result.command << ": warning: " << warning
                         << "\n";
        }
        if (!result.failure.empty()) {
            *context.err << context.where << "kovctl " << result.command << ": " << result.failure
                         << "\n";
        }
        context.err->flush();
    }
    out.flush();
    return exitCode;
}

namespace {

// The error set here is what makes ToJson and Deliver take their error branches; the status stays
// unset.
Result Refusal(const Command &command, std::string_view error, const std::string &message,
               int exitCode) {
    Result result;
    result.command = FullName(command);
    result.error = error;
    result.message = message;
    result.exitCode = exitCode;
    return result;
}

} // namespace

int UsageError(Context &context, const Command &command, const std::string &message) {
    Result result = Refusal(command, "usage", message, EXIT_USAGE);
    // Only the error "usage" prints this line, so Unavailable leaves it empty.
    result.usage = OperandsUsage(command);
    return Deliver(context, std::move(result));
}

int Unavailable(Context &context, const Command &command, const std::string &message) {
    return Deliver(context, Refusal(command, "unavailable", message, EXIT_UNAVAILABLE));
}

} // namespace kovctl
