// The commands, one table per group, each in its own file; kovctl's
// catalogue (frontends/catalog.h) puts them together.
#pragma once

#include <span>

#include "table/command.h"

namespace kovctl {

std::span<const Command> PwmCommands();
std::span<const Command> EncoderCommands();
std::span<const Command> PlanCommands();
std::span<const Command> StatusCommands();
std::span<const Command> WatchCommands();
std::span<const Command> SimCommands();
// The encoder's counting modes by the names the command line takes, one per
// mode in mode order (the display names are the driver header's).
std::span<const NamedValue> EncoderModeNames();
// kovctl scan.
const Command &ScanCommand();

} // namespace kovctl
