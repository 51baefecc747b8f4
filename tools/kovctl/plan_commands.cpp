// kovctl plan ... and kovctl status ...: the helper library alone, with no
// module and no driver call.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command.h"
#include "kov_helpers.h"
#include "output.h"
#include "plan_output.h"

namespace kovctl {

namespace {

// Last step of the four plan commands. The request travels beside the plan so that DutyStatusText
// gets the numbers as the user gave them along with the plan's status. The exit code is whatever
// Finish returns.
int Show(Context &context, const Command &command, const kov_timing_plan &plan,
         const DutyRequest &request) {
    Report report(context, command);
    // Added whatever plan.status holds, so a refused plan is reported with its fields too.
    AddPlan(report, plan);
    report.Status(plan.status, DutyStatusText(request, plan.status));
    return report.Finish();
}

// form does two jobs: it selects the units both numbers are read in, and it tells Show how to take
// them. It must therefore match the planner passed beside it.
template <typename Plan>
int PlanIntegers(Context &context, const Command &command, Args &args, std::string_view first,
                 std::string_view second, Plan plan, DutyRequest::Form form) {
    const DutyUnits units = UnitsOf(form);
    // Two statements rather than arguments of one call, because C++ leaves the order in which call
    // arguments are evaluated open and the first number must be read first. Neither value may be
    // used until Done has been checked.
    const uint32_t a = args.Uint(first, units.first);
    const uint32_t b = args.Uint(second, units.second);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    // Nothing is scaled here: 10005 and 505 under TENTHS reach the planner as they are and the
    // request as 10005.0 and 505.0. A double holds every 32-bit integer exactly.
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

// Reads decimals, so it can't go through PlanIntegers, which takes whole numbers only. The planner
// and the request get the same two floats.
int DutyFloat(Context &context, const Command &command, Args &args) {
    const float frequency = args.Float("frequency", HERTZ);
    const float duty = args.Float("duty", PERCENT);
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    return Show(context, command, kov_plan_duty_float(frequency, duty),
                {DutyRequest::Form::DECIMAL, frequency, duty});
}

// A number the library doesn't define is not refused: the helper's UNKNOWN entry is reported like
// any other.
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

// The lines of status list, as text and as one JSON array.
class StatusList {
  public:
    // exportName is empty for a status the whole library shares.
    void Add(std::string_view group, int32_t status, const kov_status_text &text,
             std::string_view exportName) {
        // With group pwm and status -1 this gives "pwm -1", and "pwm -1 from X" when the status
        // belongs to an export X.
        std::string label = std::string{group} + " " + std::to_string(status);
        if (!exportName.empty()) {
            label += " from " + std::string{exportName};
        }
        lines_.push_back({std::move(label), std::string{text.name} + ": " + text.meaning});
        // json_ holds the objects without the enclosing brackets, so being empty marks the first
        // one, which gets no comma before it.
        json_ += std::string{json_.empty() ? "" : ","} + "{\"group\":" + JsonString(group) +
                 ",\"status\":" + std::to_string(status) + ",\"name\":" + JsonString(text.name) +
                 ",\"meaning\":" + JsonString(text.meaning) + ",\"export\":" +
                 (exportName.empty() ? std::string{"null"} : JsonString(exportName)) + "}";
    }

    void Into(Report &report) const {
        for (const auto &[label, text] : lines_) {
            report.Add(label, "", text, "");
        }
        report.Add("", "statuses", "", "[" + json_ + "]");
    }

  private:
    std::vector<std::pair<std::string, std::string>> lines_;
    std::string json_;
};

// Compares characters, not pointers. ListStatuses ends its count on this exact word, so the helper
// library and this line must agree on it.
bool IsKnown(const kov_status_text &text) {
    return std::string_view{text.name} != "UNKNOWN";
}

// The codes run from 0 down without a gap; the PWM exports whose -1 is an
// answer of their own are found through the commands that call them.
int ListStatuses(Context &context, const Command &command, Args &args) {
    if (!args.Done()) {
        return UsageError(context, command, args.Error());
    }
    StatusList list;
    const struct {
        std::string_view group;
        int32_t library;
        std::span<const Command> (*commands)();
    } libraries[] = {{"pwm", KOV_LIBRARY_VARNEL, &PwmCommands},
                     {"enc", KOV_LIBRARY_OSTRIN, &EncoderCommands}};
    for (const auto &library : libraries) {
        // With 0 to -3 known, this adds four rows and stops at -4. A code below a gap would be
        // left out.
        for (int32_t status = 0; IsKnown(kov_status_text_of(library.library, status)); --status) {
            list.Add(library.group, status, kov_status_text_of(library.library, status), "");
        }
        const kov_status_text shared = kov_status_text_of(library.library, -1);
        for (const Command &call : library.commands()) {
            // The C function needs a terminated string, which a string_view does not promise.
            const std::string name{call.exportName};
            const kov_status_text own = kov_export_status_text(name.c_str(), -1);
            // Only a differing name earns a row; an export whose -1 has the shared name is covered
            // by the row above.
            if (std::string_view{own.name} != shared.name) {
                list.Add(library.group, -1, own, call.exportName);
            }
        }
    }
    Report report(context, command);
    list.Into(report);
    return report.Finish();
}

// The third column must list the arguments in the order the handler reads them.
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
    {"status", "list", "", "every status of both libraries, and the PWM exports' own -1", "",
     &ListStatuses},
};

} // namespace

// The span points into a table that lives as long as the program, so callers may keep it. Its
// length comes from the array, so a new row needs no count changed.
std::span<const Command> PlanCommands() {
    return PLAN_COMMANDS;
}

std::span<const Command> StatusCommands() {
    return STATUS_COMMANDS;
}

} // namespace kovctl
