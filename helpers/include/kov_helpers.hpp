// C++ layer over kov_helpers.h: the same functions in namespace
// kov::helpers, texts as string_view and the tracker as a class.
// Needs C++17 or later (nested namespaces, std::string_view).
#pragma once

#if !defined(__cplusplus) ||                                                                       \
    (__cplusplus < 201703L && (!defined(_MSVC_LANG) || _MSVC_LANG < 201703L))
#error "kov_helpers.hpp needs C++17 or later; C programs include kov_helpers.h"
#endif

#include <cstdint>
#include <string_view>

#include "kov_helpers.h"

namespace kov::helpers {

using TimingPlan = kov_timing_plan;

inline TimingPlan PlanDutyCount(uint32_t highUs, uint32_t lowUs) {
    return kov_plan_duty_count(highUs, lowUs);
}
inline TimingPlan PlanDuty(uint32_t frequencyHz, uint32_t dutyPercent) {
    return kov_plan_duty(frequencyHz, dutyPercent);
}
inline TimingPlan PlanDutyDeci(uint32_t frequencyTenthsHz, uint32_t dutyTenthsPercent) {
    return kov_plan_duty_deci(frequencyTenthsHz, dutyTenthsPercent);
}
inline TimingPlan PlanDutyFloat(float frequencyHz, float dutyPercent) {
    return kov_plan_duty_float(frequencyHz, dutyPercent);
}

enum class Library : int32_t { Varnel = KOV_LIBRARY_VARNEL, Ostrin = KOV_LIBRARY_OSTRIN };

struct StatusText {
    std::string_view name;
    std::string_view meaning;
};

inline StatusText StatusOf(Library library, int32_t status) {
    const kov_status_text text = kov_status_text_of(static_cast<int32_t>(library), status);
    return {text.name, text.meaning};
}

// exportName must be NUL-terminated.
inline StatusText ExportStatusOf(const char *exportName, int32_t status) {
    const kov_status_text text = kov_export_status_text(exportName, status);
    return {text.name, text.meaning};
}

// See kov_helpers.h for how often it must be updated.
class PositionTracker {
  public:
    explicit PositionTracker(uint32_t firstCount) { kov_tracker_start(&tracker_, firstCount); }
    int64_t Update(uint32_t count) { return kov_tracker_update(&tracker_, count); }
    int64_t Position() const { return tracker_.position; }

  private:
    kov_position_tracker tracker_{};
};

// Empty for a mode outside 0 to 3.
inline std::string_view EncoderModeName(int32_t mode) {
    const char *name = kov_encoder_mode_name(mode);
    return name == nullptr ? std::string_view{} : std::string_view{name};
}

} // namespace kov::helpers
