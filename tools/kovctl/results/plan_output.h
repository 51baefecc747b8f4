// The fields of a timing plan in a report: the prescaler and counts a
// channel receives, and the frequency and duty they produce.
#pragma once

#include "kov_helpers.h"
#include "results/output.h"

namespace kovctl {

// The request of one of the duty forms, as the user gave it: frequency and
// duty in the form's own unit (whole, tenths or decimal), or the high and
// low times for the count form.
struct DutyRequest {
    enum class Form { WHOLE, TENTHS, DECIMAL, COUNT } form;
    double first;
    double second;
};

// The name and meaning of a refused request's status by its actual cause:
// a negative duty is no "time too long". Other statuses as the export's.
kov_status_text DutyStatusText(const DutyRequest &request, int32_t status);

// The plan's fields and what it warns of, request being what it was made
// for.
void AddPlan(Report &report, const kov_timing_plan &plan, const DutyRequest &request);

} // namespace kovctl
