// The fields of a timing plan in a report: the prescaler and counts a
// channel receives, and the frequency and duty they produce.
#pragma once

#include "kov_helpers.h"
#include "output.h"

namespace kovctl {

void AddPlan(Report &report, const kov_timing_plan &plan);

} // namespace kovctl
