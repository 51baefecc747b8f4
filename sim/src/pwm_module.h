// The PWM output module as the driver sees it through its registers.
#pragma once

#include <cstdint>

#include "module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

class PwmModule final : public Module {
  public:
    static constexpr int32_t KIND = ULVEX_SIM_PWM;

    int32_t Kind() const override { return KIND; }
    uint8_t Read(uint32_t reg) override;
    void Write(uint32_t reg, uint32_t value) override;
    void SetFirmwareVersion(uint8_t version) override { firmwareVersion_ = version; }

    void SetInputs(uint8_t lines) { inputLines_ = lines; }
    // count > 0: that many read-backs fail; -1: all until reset with 0.
    void FailSelect(int32_t count) { selectFailures_ = count; }

  private:
    uint8_t firmwareVersion_ = 1;
    uint8_t inputLines_ = 0;
    uint8_t selection_ = 0;
    int32_t selectFailures_ = 0;
};

} // namespace ulvex::sim
