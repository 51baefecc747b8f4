#include "commands/library_identity.h"

#include <array>
#include <string>

#include "table/args.h"
#include "results/output.h"

namespace kovctl {

namespace {
constexpr std::size_t LIB_DATE_SIZE = 12; // the text and its NUL
}

int ReportLibraryVersion(Context &context, const Command &command, Args &args,
                         int16_t (*getVersion)()) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    const auto version = static_cast<uint16_t>(getVersion());
    Report report(context, command);
    report.Add("library version", "library_version",
               "0x" + Hex(version, 4) + " (" + std::to_string(version) + ")",
               std::to_string(version));
    return report.Finish();
}

int ReportLibraryDate(Context &context, const Command &command, Args &args,
                      void (*getDate)(char *date)) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    std::array<char, LIB_DATE_SIZE + 1> date{}; // one more: always terminated
    getDate(date.data());
    Report report(context, command);
    report.Text("library date", "library_date", date.data());
    return report.Finish();
}

} // namespace kovctl
