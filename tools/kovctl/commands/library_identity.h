// The version and date commands of both groups: each driver answers them
// the same way, from constants of its own.
#pragma once

#include <cstdint>

#include "table/command.h"

namespace kovctl {

// getVersion and getDate are called only once the operands are accepted;
// getDate fills a buffer of at least 12 bytes.
int ReportLibraryVersion(Context &context, const Command &command, int16_t (*getVersion)());
int ReportLibraryDate(Context &context, const Command &command, void (*getDate)(char *date));

} // namespace kovctl
