// kovctl plan ...: a channel's timing planned by the helper library alone,
// with no module and no driver call.
#include <string>
#include <string_view>

#include "table/command.h"
#include "kov_helpers.h"
#include "results/output.h"
#include "results/plan_output.h"

namespace kovctl {

namespace {

int Show(Context &context, const Command &command, const kov_timing_plan &plan,
         const DutyRequest &request) {
    Report report(context, command);
    AddPlan(report, plan);
    report.Status(plan.status, DutyStatusText(request, plan.status));
    return report.Finish();
}

template <typename Plan>
int PlanIntegers(Context &context, const Command &command, Args &args, std::string_view first,
                 std::string_view second, Plan plan, DutyRequest::Form form) {
    const DutyUnits units = UnitsOf(form);
    const uint32_t a = args.Uint(first, units.first);
    const uint32_t b = args.Uint(second, units.second);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Show(context, command, plan(a, b), {form, double(a), double(b)});
}

int Duty(Context &context, const Command &command, Args &args) {
    return PlanIntegers(context, command, args, "frequency", "duty", &kov_plan_duty,
                        DutyRequest::Form::WHOLE);
}

int DutyDeci(Context &context, const Command &command, Args &args) {
    return PlanIntegers(context, command, args, "frequency", "duty", &kov_plan_duty_deci,
                        DutyRequest::Form::TENTHS);
}

int DutyCount(Context &context, const Command &command, Args &args) {
    return PlanIntegers(context, command, args, "high time", "low time", &kov_plan_duty_count,
                        DutyRequest::Form::COUNT);
}

int DutyFloat(Context &context, const Command &command, Args &args) {
    const float frequency = args.Float("frequency", HERTZ);
    const float duty = args.Float("duty", PERCENT);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Show(context, command, kov_plan_duty_float(frequency, duty),
                {DutyRequest::Form::DECIMAL, frequency, duty});
}

constexpr Command PLAN_COMMANDS[] = {
    {"plan", "duty", "HZ PERCENT", "plan whole hertz and percent", "", &Duty},
    {"plan", "duty-deci", "DECIHZ DECIPERCENT", "plan tenths of hertz and percent", "", &DutyDeci},
    {"plan", "duty-float", "HZ PERCENT", "plan decimal hertz and percent", "", &DutyFloat},
    {"plan", "duty-count", "HIGH_US LOW_US", "plan high and low time in microseconds", "",
     &DutyCount},
};

} // namespace

std::span<const Command> PlanCommands() {
    return PLAN_COMMANDS;
}

} // namespace kovctl
