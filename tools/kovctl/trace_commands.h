// kovctl trace ... and kovctl sim replay: trace files read back, the
// simulator's own or a trace proxy's from the field (docs/field-trace.md).
#pragma once

#include <span>

#include "command.h"

namespace kovctl {

std::span<const Command> TraceCommands();
// kovctl sim replay FILE [VCD]
int RunSimReplay(Context &context, const Command &command, Args &args);

} // namespace kovctl
