/*
 * Adds a timing plan to a report, passing each value twice: as the text a reader sees and as a
 * plain string. The prescaler and the two counts come first, because they hold for any accepted
 * plan. The period, frequency and duty follow only when the period is not 0. The exact figures
 * behind the frequency and duty lines close the list under keys of their own.
 */
#include "plan_output.h"

#include <string>

namespace kovctl {

namespace {

// Multiplies in 64 bits: 65536 counts of 65536 us would wrap to 0 in 32.
std::string Counts(uint32_t count, uint32_t countUs) {
    std::string text = std::to_string(count);
    text += " counts = ";
    text += std::to_string(uint64_t{count} * countUs);
    text += " us";
    return text;
}

// Picks the sign from the printed text, so an error that prints as "0" gets no plus.
std::string Signed(double value) {
    const std::string text = Decimal(value);
    return text.front() == '-' || text == "0" ? text : "+" + text;
}

} // namespace

void AddPlan(Report &report, const kov_timing_plan &plan) {
    // A plan with a nonzero status adds nothing to the report.
    if (plan.status != 0) {
        return;
    }
    report.Add("prescaler", "prescaler",
               std::to_string(plan.prescaler) + " (" + std::to_string(plan.count_us) +
                   " us per count)",
               std::to_string(plan.prescaler));
    report.Add("high", "high_count", Counts(plan.high_count, plan.count_us),
               std::to_string(plan.high_count));
    report.Add("low", "low_count", Counts(plan.low_count, plan.count_us),
               std::to_string(plan.low_count));
    // Without a period there is no frequency to show, so the value is the word null and the fields
    // below are left out.
    if (plan.achieved_period_us == 0) {
        report.Add("frequency", "achieved_frequency_hz", "none (period 0)", "null");
        return;
    }
    report.Add("period", "achieved_period_us", std::to_string(plan.achieved_period_us) + " us",
               std::to_string(plan.achieved_period_us));
    report.Add("frequency", "achieved_frequency_hz",
               Decimal(plan.achieved_frequency_hz) + " Hz (requested " +
                   Decimal(plan.requested_frequency_hz) + " Hz, error " +
                   Signed(plan.frequency_error_hz) +
                   " Hz = " + Signed(plan.frequency_error_percent) + " %)",
               Decimal(plan.achieved_frequency_hz));
    report.Add("duty", "achieved_duty_percent",
               Decimal(plan.achieved_duty_percent) + " % (requested " +
                   Decimal(plan.requested_duty_percent) + " %, error " +
                   Signed(plan.duty_error_percent) + " points)",
               Decimal(plan.achieved_duty_percent));
    // The empty label and text leave these five with a key and a value only.
    report.Add("", "requested_frequency_hz", "", Decimal(plan.requested_frequency_hz));
    report.Add("", "requested_duty_percent", "", Decimal(plan.requested_duty_percent));
    report.Add("", "frequency_error_hz", "", Decimal(plan.frequency_error_hz));
    report.Add("", "frequency_error_percent", "", Decimal(plan.frequency_error_percent));
    report.Add("", "duty_error_percent", "", Decimal(plan.duty_error_percent));
}

} // namespace kovctl
