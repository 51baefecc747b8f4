// kovctl trace ... and kovctl sim replay: trace files read back, the
// simulator's own or a trace proxy's from the field (docs/field-trace.md).
#pragma once

#include <span>

#include "table/command.h"

namespace kovctl {

std::span<const Command> TraceCommands();

// kovctl sim replay FILE [VCD]: its operands and handler, for the sim
// group's table.
inline constexpr Operand REPLAY_OPERANDS[] = {
    {.placeholder = "FILE", .what = "trace file", .type = OperandType::TEXT},
    {.placeholder = "VCD",
     .what = "waveform file",
     .type = OperandType::TEXT,
     .repeat = Repeat::OPTIONAL}};
int RunSimReplay(Context &context, const Command &command, const Values &values);

} // namespace kovctl
