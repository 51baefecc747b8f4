// libFuzzer entry: each input lays out a backplane, then runs a sequence of
// export calls of both drivers, with changes of the backplane in between.
// Every call is checked on its own (call_trace.h); a failed check aborts,
// which libFuzzer reports as a finding and keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "backplane_setup.h"
#include "call_trace.h"
#include "export_calls.h"
#include "input_reader.h"

namespace {

// Two ops in three are export calls: the index picks one of the 31.
constexpr uint8_t FIRST_BACKPLANE_OP = 0xAA;

void PrintCallCount() {
    (void)std::fprintf(stderr, "kov_fuzz: %llu export calls checked\n",
                       static_cast<unsigned long long>(kov::fuzz::CapturedCalls()));
}

void RunOp(kov::fuzz::InputReader &in) {
    using namespace kov::fuzz;
    const uint8_t op = in.Byte();
    if (op >= FIRST_BACKPLANE_OP) {
        ChangeBackplane(in);
        return;
    }
    const size_t index = op % (PWM_EXPORT_COUNT + ENCODER_EXPORT_COUNT);
    if (index < PWM_EXPORT_COUNT) {
        PwmExportCalls[index](in);
    } else {
        EncoderExportCalls[index - PWM_EXPORT_COUNT](in);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    (void)std::atexit(PrintCallCount);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kov::fuzz::InputReader in(data, size);
    kov::fuzz::StartBackplane(in);
    while (!in.Done()) {
        RunOp(in);
    }
    return 0;
}
