// The 3-axis encoder counter module as the driver sees it through its registers.
#pragma once

#include <cstdint>

#include "module.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

class EncoderModule final : public Module {
  public:
    static constexpr int32_t KIND = ULVEX_SIM_ENCODER;

    int32_t Kind() const override { return KIND; }
    uint8_t Read(uint32_t reg) override;
    void Write(uint32_t reg, uint32_t value) override;
    void SetFirmwareVersion(uint8_t version) override { firmwareVersion_ = version; }

  private:
    uint8_t firmwareVersion_ = 1;
};

} // namespace ulvex::sim
