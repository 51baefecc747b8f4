// An application developer's C++17 program, built outside the project from
// an install (run.sh): the helpers through kov_helpers.hpp beside a driver
// call. Prints each check; exits 0 only if all hold.
#include <cstdio>
#include <string_view>

#include "kov_Varnel.h"
#include "kov_helpers.hpp"

namespace {

int failures = 0;

void Check(const char *what, long long got, long long want) {
    std::printf("%s %s: %lld (expected %lld)\n", got == want ? "ok" : "FAIL", what, got, want);
    failures += got != want ? 1 : 0;
}

} // namespace

int main() {
    using namespace kov::helpers;
    const TimingPlan plan = PlanDutyDeci(5000, 500); // 500.0 Hz, 50.0 %
    Check("PlanDutyDeci high count", plan.high_count, 1000);
    Check("PlanDutyDeci low count", plan.low_count, 1000);
    Check("StatusOf is ERR_CHANNEL",
          StatusOf(Library::Varnel, KOV_VARNEL_ERR_CHANNEL).name == "ERR_CHANNEL", 1);
    PositionTracker tracker(0xFFFFFFF0U);
    Check("PositionTracker across the wrap", tracker.Update(0x10U), 16);
    Check("EncoderModeName(3) is A/B Phase", EncoderModeName(3) == "A/B Phase", 1);
    Check("kov_Varnel_SetPWMDutyDeci", kov_Varnel_SetPWMDutyDeci(2, 1, 5000, 500), KOV_VARNEL_OK);
    std::printf("%s\n", failures == 0 ? "all checks passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
