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

// Saves the session now, as a session's owner (owner/) saves after a
// client's command that changed something: true when it is on disk (or
// there is no session to keep, or no owner holds one: a session of a
// process of its own is saved at its end); false with the reason in why.
bool SaveChangeNow(std::string &why);
void SetChangeSaver(bool (*saver)(std::string &why));

} // namespace kovctl
