/*
 * Gathers the command groups into one table, built on the first call of Groups and kept until the
 * program ends, so the returned span stays valid; each group's command list is fetched once, at
 * that point.
 */
#include "frontends/catalog.h"

#include "commands/groups.h"
#include "commands/trace_commands.h"

namespace kovctl {

std::span<const Group> Groups() {
    static const Group GROUPS[] = {
        {"pwm", "kov_Varnel: the PWM output module", PwmCommands()},
        {"enc", "kov_Ostrin: the encoder module", EncoderCommands()},
        {"watch", "read at an interval until interrupted", WatchCommands()},
        {"plan", "PWM timing plans, without a module", PlanCommands()},
        {"status", "status names and meanings", StatusCommands()},
        {"sim", "the simulated backplane (PC only)", SimCommands()},
        {"trace", "trace files read back (PC only)", TraceCommands()},
    };
    return GROUPS;
}

} // namespace kovctl
