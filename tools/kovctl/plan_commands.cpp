// kovctl plan ... and kovctl status ...: the helper library alone, with no
// module and no driver call.
#include <array>

#include "command.h"
#include "kov_helpers.h"
#include "output.h"
#include "plan_output.h"

namespace kovctl {

namespace {

int Show(Context &context, const Command &command, const kov_timing_plan &plan) {
    Report report(context, command);
    AddPlan(report, plan);
    report.Status(plan.status, kov_status_text_of(KOV_LIBRARY_VARNEL, plan.status));
    return report.Finish();
}

template <typename Plan>
int PlanIntegers(Context &context, const Command &command, Args &args, std::string_view first,
                 std::string_view second, Plan plan) {
    const uint32_t a = args.Uint(first);
    const uint32_t b = args.Uint(second);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Show(context, command, plan(a, b));
}

int Duty(Context &context, const Command &command, Args &args) {
    return PlanIntegers(context, command, args, "frequency", "duty", &kov_plan_duty);
}

int DutyDeci(Context &context, const Command &command, Args &args) {
    return PlanIntegers(context, command, args, "frequency", "duty", &kov_plan_duty_deci);
}

int DutyCount(Context &context, const Command &command, Args &args) {
    return PlanIntegers(context, command, args, "high time", "low time", &kov_plan_duty_count);
}

int DutyFloat(Context &context, const Command &command, Args &args) {
    const float frequency = args.Float("frequency");
    const float duty = args.Float("duty");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Show(context, command, kov_plan_duty_float(frequency, duty));
}

int StatusText(Context &context, const Command &command, Args &args, int32_t library) {
    const int32_t status = args.Int("status");
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    const kov_status_text text = kov_status_text_of(library, status);
    Report report(context, command);
    report.Text("name", "name", text.name);
    report.Text("meaning", "meaning", text.meaning);
    return report.Finish();
}

int PwmStatus(Context &context, const Command &command, Args &args) {
    return StatusText(context, command, args, KOV_LIBRARY_VARNEL);
}

int EncoderStatus(Context &context, const Command &command, Args &args) {
    return StatusText(context, command, args, KOV_LIBRARY_OSTRIN);
}

constexpr Command PLAN_COMMANDS[] = {
    {"plan", "duty", "HZ PERCENT", "plan whole hertz and percent", "", &Duty},
    {"plan", "duty-deci", "DECIHZ DECIPERCENT", "plan tenths of hertz and percent", "", &DutyDeci},
    {"plan", "duty-float", "HZ PERCENT", "plan decimal hertz and percent", "", &DutyFloat},
    {"plan", "duty-count", "HIGH_US LOW_US", "plan high and low time in microseconds", "",
     &DutyCount},
};

constexpr Command STATUS_COMMANDS[] = {
    {"status", "pwm", "STATUS", "name and meaning of a kov_Varnel status", "", &PwmStatus},
    {"status", "enc", "STATUS", "name and meaning of a kov_Ostrin status", "", &EncoderStatus},
};

} // namespace

std::span<const Command> PlanCommands() {
    return PLAN_COMMANDS;
}

std::span<const Command> StatusCommands() {
    return STATUS_COMMANDS;
}

} // namespace kovctl
