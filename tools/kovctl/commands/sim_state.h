// What the simulated backplane has to say before and after a command: a
// faulty configuration pending from its first use, and output files (VCD,
// trace) whose writes failed. On an SDK without these functions (the
// controller's, or an older simulator) there is nothing to say.
#pragma once

#include <string>

#include "table/command.h"

namespace kovctl {

// The pending configuration's faults, one a line; "" when none.
std::string PendingConfigError();

// The outputs' failures not yet shown by this process, one a line; "" when
// none. Each failure is returned once.
std::string NewOutputFailure();

// Prints the pending configuration's faults and answers EXIT_USAGE, or
// answers EXIT_OK when none is pending.
int RefusePendingConfig(Context &context);

// After a command that answered result: a new output failure is printed and
// makes an EXIT_OK result EXIT_OUTPUT_FAILED.
int CheckOutputs(Context &context, int result);

} // namespace kovctl
