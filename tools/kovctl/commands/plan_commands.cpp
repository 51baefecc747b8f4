// kovctl plan ...: a channel's timing planned by the helper library alone,
// with no module and no driver call.
#include <string>
#include <string_view>

#include "commands/groups.h"
#include "kov_helpers.h"
#include "results/output.h"
#include "results/plan_output.h"
#include "table/command.h"
#include "table/operands.h"

namespace kovctl {

namespace {

// The plan is added whatever its status is, unlike in the pwm duty commands, which show one only
// after the driver's success. The status text is made from the request, since it is the request
// that the planner judged.
int Show(Context &context, const Command &command, const Values &values,
         const kov_timing_plan &plan, const DutyRequest &request) {
    Report report(context, command, values);
    AddPlan(report, plan, request);
    report.Status(plan.status, DutyStatusText(request, plan.status));
    return report.Finish();
}

// Takes the planner as a parameter, because the three integer forms differ only in it and in the
// unit that form names. A double holds each 32-bit number exactly, so the request keeps what was
// typed.
template <typename Plan>
int PlanIntegers(Context &context, const Command &command, const Values &values, Plan plan,
                 DutyRequest::Form form) {
    const uint32_t a = values.Uint(0);
    const uint32_t b = values.Uint(1);
    return Show(context, command, values, plan(a, b), {form, double(a), double(b)});
}

int Duty(Context &context, const Command &command, const Values &values) {
    return PlanIntegers(context, command, values, &kov_plan_duty, DutyRequest::Form::WHOLE);
}

int DutyDeci(Context &context, const Command &command, const Values &values) {
    return PlanIntegers(context, command, values, &kov_plan_duty_deci, DutyRequest::Form::TENTHS);
}

// Here the two numbers are the high and the low time: 600 and 400 microseconds make a period of
// 1000, which is 1 kHz at 60 %.
int DutyCount(Context &context, const Command &command, const Values &values) {
    return PlanIntegers(context, command, values, &kov_plan_duty_count, DutyRequest::Form::COUNT);
}

// The operands stay floats up to the planner, as in pwm duty-float, so both commands plan from the
// same single-precision values.
int DutyFloat(Context &context, const Command &command, const Values &values) {
    const float frequency = values.Float(0);
    const float duty = values.Float(1);
    return Show(context, command, values, kov_plan_duty_float(frequency, duty),
                {DutyRequest::Form::DECIMAL, frequency, duty});
}

// There is no slot or channel in front, so the values start at position 0, where the pwm duty
// commands have them at 2.
constexpr Operand WHOLE[] = {Uint32("HZ", "frequency", &HERTZ),
                             Uint32("PERCENT", "duty", &PERCENT)};
constexpr Operand TENTHS[] = {Uint32("DECIHZ", "frequency", &TENTHS_HERTZ),
                              Uint32("DECIPERCENT", "duty", &TENTHS_PERCENT)};
constexpr Operand DECIMAL[] = {
    {.placeholder = "HZ", .what = "frequency", .type = OperandType::FLOAT, .unit = &HERTZ},
    {.placeholder = "PERCENT", .what = "duty", .type = OperandType::FLOAT, .unit = &PERCENT}};
constexpr Operand COUNT[] = {Uint32("HIGH_US", "high time", &MICROSECONDS),
                             Uint32("LOW_US", "low time", &MICROSECONDS)};

// The export name is empty and the kind LOCAL, since these commands call no driver.
constexpr Command PLAN_COMMANDS[] = {
    {"plan", "duty", WHOLE, "plan whole hertz and percent", "", Kind::LOCAL, &Duty},
    {"plan", "duty-deci", TENTHS, "plan tenths of hertz and percent", "", Kind::LOCAL, &DutyDeci},
    {"plan", "duty-float", DECIMAL, "plan decimal hertz and percent", "", Kind::LOCAL, &DutyFloat},
    {"plan", "duty-count", COUNT, "plan high and low time in microseconds", "", Kind::LOCAL,
     &DutyCount},
};

} // namespace

std::span<const Command> PlanCommands() {
    return PLAN_COMMANDS;
}

} // namespace kovctl
