/*
 * Reports a timing plan together with what is doubtful about it, and explains refused duty
 * requests. AddPlan first gathers warnings through WarnOfPlan, which compares the plan with the
 * request, and then adds the fields. DutyStatusText serves the other outcome: it works back from
 * the request to why a count was refused. Both read the request's two numbers by its form, since
 * their unit depends on it.
 */
#include "results/plan_output.h"

#include "kov_Varnel.h"

#include <cmath>
#include <string>
#include <utility>

namespace kovctl {

namespace {

// The product is taken in 64 bits, as a count of 65536 times a large step can pass 32. 250 counts
// of 8 us read "250 counts = 2000 us".
std::string Counts(uint32_t count, uint32_t countUs) {
    std::string text = std::to_string(count);
    text += " counts = ";
    text += std::to_string(uint64_t{count} * countUs);
    text += " us";
    return text;
}

// Looks at the rounded text, not the value: 0.5 gives "+0.5", but 0.0000001 prints as "0" and
// stays without a plus.
std::string Signed(double value) {
    const std::string text = Decimal(value);
    return text.front() == '-' || text == "0" ? text : "+" + text;
}

// What a request may miss before kovctl says so.
constexpr double FREQUENCY_TOLERANCE_PERCENT = 1.0;
// Points are a plain difference of percentages: 51.5 % for 50 % is off by 1.5 points. Both limits
// are compared with >, so exactly 1 gives no warning.
constexpr double DUTY_TOLERANCE_POINTS = 1.0;

// A pair written as 0, where one reading of a 0 by the module is not the
// time asked for.
void WarnOfZeroPairs(Report &report, const kov_timing_plan &plan) {
    // One row for each half of the signal, with the two bits of zero_pairs that concern it, so
    // high and low share the wording below.
    struct Pair {
        const char *name;
        uint32_t fullAsNone;
        uint32_t noneAsFull;
    };
    const Pair pairs[] = {
        {"high", KOV_ZERO_PAIR_HIGH_FULL_AS_NONE, KOV_ZERO_PAIR_HIGH_NONE_AS_FULL},
        {"low", KOV_ZERO_PAIR_LOW_FULL_AS_NONE, KOV_ZERO_PAIR_LOW_NONE_AS_FULL},
    };
    // The time of a full count of 65536: at 8 us per count, 524288 us.
    const std::string full = std::to_string(uint64_t{65536} * plan.count_us) + " us";
    for (const Pair &pair : pairs) {
        const std::string name = pair.name;
        // A count of 65536 does not fit in 16 bits and is written as 0, the same as a real 0. This
        // bit marks the full count that may be taken for none; the next test covers the reverse.
        if ((plan.zero_pairs & pair.fullAsNone) != 0) {
            std::string text = "the " + name;
            text += " count 65536 is written as 0: a module that reads 0 as 0 us (the "
                    "simulator's default) makes the ";
            text += name;
            text += " time 0 us, not ";
            text += full;
            report.Warn(std::move(text));
        }
        if ((plan.zero_pairs & pair.noneAsFull) != 0) {
            std::string text = "the " + name;
            text += " count 0 is written as 0: a module that reads 0 as 65536 counts (sim "
                    "zero-pair 65536) makes the ";
            text += name;
            text += " time ";
            text += full;
            text += ", not 0 us";
            report.Warn(std::move(text));
        }
    }
}

// Zero pairs are reported whatever the period. The tests after them run from the cause to its
// effects, and a period of 0 ends them, as there is no achieved frequency or duty to compare.
void WarnOfPlan(Report &report, const kov_timing_plan &plan, const DutyRequest &request) {
    WarnOfZeroPairs(report, plan);
    // In the decimal form first is the frequency, so a negative one can be named as the cause;
    // other zero periods get the general sentence.
    if (plan.achieved_period_us == 0 && request.form == DutyRequest::Form::DECIMAL &&
        request.first < 0) {
        report.Warn("the frequency " + Decimal(request.first) +
                    " Hz is negative: the driver reads its tenths as an unsigned number, so the "
                    "period comes out 0 us and the channel gives no output");
        return;
    }
    if (plan.achieved_period_us == 0) {
        report.Warn("the period comes out 0 us: the channel gives no output at this request");
        return;
    }
    // The error may go either way, so its size is tested and its sign kept for the message.
    if (std::fabs(plan.frequency_error_percent) > FREQUENCY_TOLERANCE_PERCENT) {
        report.Warn("the frequency is off by " + Signed(plan.frequency_error_percent) + " % (" +
                    Decimal(plan.achieved_frequency_hz) + " Hz for " +
                    Decimal(plan.requested_frequency_hz) + " Hz), more than 1 %");
    }
    if (std::fabs(plan.duty_error_percent) > DUTY_TOLERANCE_POINTS) {
        report.Warn("the duty is off by " + Signed(plan.duty_error_percent) + " points (" +
                    Decimal(plan.achieved_duty_percent) + " % for " +
                    Decimal(plan.requested_duty_percent) + " %), more than 1 point");
    }
    // A count of 0 is right when 0 % was asked for, and for the low time when 100 % was; only
    // other requests are warned of.
    if (plan.high_count == 0 && plan.requested_duty_percent > 0) {
        report.Warn("the high time comes out 0 counts, though the request asks for some");
    }
    if (plan.low_count == 0 && plan.requested_duty_percent < 100) {
        report.Warn("the low time comes out 0 counts, though the request asks for some");
    }
}

} // namespace

// Keeps the export's name for the status and replaces only its meaning, with string literals that
// stay valid after the return.
kov_status_text DutyStatusText(const DutyRequest &request, int32_t status) {
    using Form = DutyRequest::Form;
    const kov_status_text fallback = kov_status_text_of(KOV_LIBRARY_VARNEL, status);
    if (status == KOV_VARNEL_ERR_HIGH_COUNT) {
        // The count form gives the times directly, so a refused high count can only be put down to
        // the time itself.
        if (request.form == Form::COUNT) {
            return {fallback.name, "the high time is above 8,388,608 us"};
        }
        // The driver keeps tenths of a hertz; less is no period at all.
        const double lowest = request.form == Form::TENTHS ? 1.0 : 0.1;
        // The frequency is judged before the duty, since without a period the duty explains
        // nothing. In tenths the limit is 1, which is 0.1 Hz; a decimal 0.05 is below it, and a
        // whole number only when it is 0 or less.
        if (request.first < lowest) {
            return {fallback.name, request.form == Form::DECIMAL
                                       ? "no period: the frequency is below 0.1 Hz (the "
                                         "driver counts in tenths of a hertz)"
                                       : "no period: the frequency is 0"};
        }
        if (request.second < 0) {
            return {fallback.name, "the duty is below 0 %"};
        }
        return {fallback.name,
                "the high time is above 8,388,608 us (the frequency is too low for the duty)"};
    }
    if (status == KOV_VARNEL_ERR_LOW_COUNT) {
        if (request.form == Form::COUNT) {
            return {fallback.name, "the low time is above 8,388,608 us"};
        }
        // The duty is in the form's own unit: 1001 tenths are 100.1 % and too much, while 100 is
        // the limit for whole and decimal requests.
        const double hundred = request.form == Form::TENTHS ? 1000.0 : 100.0;
        if (request.second > hundred) {
            return {fallback.name, "the duty is above 100 %"};
        }
        return {fallback.name,
                "the low time is above 8,388,608 us (the frequency is too low for the duty)"};
    }
    return fallback;
}

void AddPlan(Report &report, const kov_timing_plan &plan, const DutyRequest &request) {
    // A refused plan gives neither fields nor warnings; its status has to be reported by the
    // caller.
    if (plan.status != 0) {
        return;
    }
    // Called before the return for a zero period below, so that case is still warned of.
    WarnOfPlan(report, plan, request);
    report.Add("prescaler", "prescaler",
               std::to_string(plan.prescaler) + " (" + std::to_string(plan.count_us) +
                   " us per count)",
               plan.prescaler);
    report.Add("high", "high_count", Counts(plan.high_count, plan.count_us), plan.high_count);
    report.Add("low", "low_count", Counts(plan.low_count, plan.count_us), plan.low_count);
    if (plan.achieved_period_us == 0) {
        // nullptr becomes JSON null: the key is there even without a frequency, while the period,
        // duty and error keys are missing.
        report.Add("frequency", "achieved_frequency_hz", "none (period 0)", nullptr);
        return;
    }
    report.Add("period", "achieved_period_us", std::to_string(plan.achieved_period_us) + " us",
               plan.achieved_period_us);
    report.Add("frequency", "achieved_frequency_hz",
               Decimal(plan.achieved_frequency_hz) + " Hz (requested " +
                   Decimal(plan.requested_frequency_hz) + " Hz, error " +
                   Signed(plan.frequency_error_hz) +
                   " Hz = " + Signed(plan.frequency_error_percent) + " %)",
               plan.achieved_frequency_hz);
    report.Add("duty", "achieved_duty_percent",
               Decimal(plan.achieved_duty_percent) + " % (requested " +
                   Decimal(plan.requested_duty_percent) + " %, error " +
                   Signed(plan.duty_error_percent) + " points)",
               plan.achieved_duty_percent);
    // Empty labels keep these out of the text, where the frequency and duty lines already show
    // them; JSON gets them as numbers.
    report.Add("", "requested_frequency_hz", "", plan.requested_frequency_hz);
    report.Add("", "requested_duty_percent", "", plan.requested_duty_percent);
    report.Add("", "frequency_error_hz", "", plan.frequency_error_hz);
    report.Add("", "frequency_error_percent", "", plan.frequency_error_percent);
    report.Add("", "duty_error_percent", "", plan.duty_error_percent);
}

} // namespace kovctl
