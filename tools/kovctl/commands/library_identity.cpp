/*
 * Asks a driver for its library version or date through the function pointer it is given and
 * reports the answer.
 */
#include "commands/library_identity.h"

#include <array>
#include <string>

#include "results/output.h"

namespace kovctl {

namespace {
constexpr std::size_t LIB_DATE_SIZE = 12; // the text and its NUL
}

int ReportLibraryVersion(Context &context, const Command &command, int16_t (*getVersion)()) {
    // Through uint16_t, so that the sign is not extended: a returned -32768 is shown as 0x8000
    // (32768).
    const auto version = static_cast<uint16_t>(getVersion());
    Report report(context, command);
    report.Add("library version", "library_version",
               "0x" + Hex(version, 4) + " (" + std::to_string(version) + ")", version);
    return report.Finish();
}

int ReportLibraryDate(Context &context, const Command &command, void (*getDate)(char *date)) {
    std::array<char, LIB_DATE_SIZE + 1> date{}; // one more: always terminated
    getDate(date.data());
    Report report(context, command);
    report.Text("library date", "library_date", date.data());
    return report.Finish();
}

} // namespace kovctl
