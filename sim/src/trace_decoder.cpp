/*
 * Turns recorded port accesses into lines of text. An access is split into slot and register by
 * its address, and the module value stored with it selects the decoder for that register, so the
 * present layout does not matter. Addresses outside the slots and registers of other modules fall
 * back to plain numbers. Single entries and whole files are both built from the backplane's trace
 * through the same path.
 */
#include "trace_decoder.h"

#include <cinttypes>
#include <cstdio>

#include "backplane.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim {

namespace decode {

std::string Cat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

std::string Number(uint32_t value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%" PRIu32, value);
    return text;
}

std::string Hex(uint32_t value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%02" PRIX32, value);
    return text;
}

// 0x1FF gives "0xFF (passed 0x1FF)", while 0x05 gives just "0x05".
std::string Byte(uint32_t value) {
    if (value > 0xFFu) {
        return Cat({Hex(Low8(value)), " (passed ", Hex(value), ")"});
    }
    return Hex(value);
}

std::string Unnamed(uint32_t reg, uint32_t value) {
    return Cat({"r", Number(reg), ": ", Byte(value)});
}

std::string Named(uint32_t reg, std::string_view text) {
    return Cat({"r", Number(reg), " ", text});
}

} // namespace decode

namespace {

const char *ModuleName(int32_t module) {
    // module carries note bits beside the kind, so they are masked off before comparing.
    switch (module & TRACE_KIND_MASK) {
    case ULVEX_SIM_PWM:
        return "PWM";
    case ULVEX_SIM_ENCODER:
        return "encoder";
    default:
        return "empty";
    }
}

std::string DescribeRegister(int32_t module, uint32_t reg, bool write, uint32_t value) {
    switch (module & TRACE_KIND_MASK) {
    case ULVEX_SIM_PWM:
        // The bits outside the kind mask go along as notes; the encoder decoder takes none.
        return decode::PwmRegister(reg, write, value, module & ~TRACE_KIND_MASK);
    case ULVEX_SIM_ENCODER:
        return decode::EncoderRegister(reg, write, value);
    default:
        return decode::Unnamed(reg, value);
    }
}

} // namespace

std::string DescribeAccess(const ulvex_sim_access &access, int32_t module) {
    using decode::Cat;
    // Tested before the address, which is not used for this kind. The value is shown as signed, so
    // 0xFFFFFFFF reads as -1.
    if (access.kind == ULVEX_SIM_SLOT_LIMIT) {
        return Cat({"slot limit query: ", std::to_string(static_cast<int32_t>(access.value))});
    }
    const bool write = access.kind == ULVEX_SIM_WRITE;
    const char *direction = write ? "W" : "R";
    // The lower bound comes first because the unsigned subtraction would wrap for a smaller
    // address.
    if (access.address < FIRST_SLOT_ADDRESS ||
        (access.address - FIRST_SLOT_ADDRESS) / SLOT_WINDOW >= static_cast<uint32_t>(SLOT_COUNT)) {
        return Cat({"address ", decode::Hex(access.address), " ", direction, ": ",
                    decode::Hex(access.value)});
    }
    // An offset of 2 * SLOT_WINDOW + 14 is slot 2, register 14.
    const uint32_t offset = access.address - FIRST_SLOT_ADDRESS;
    return Cat({"slot ", decode::Number(offset / SLOT_WINDOW), " ", ModuleName(module), " ",
                direction, " ",
                DescribeRegister(module, offset % SLOT_WINDOW, write, access.value)});
}

std::string DescribeTraceEntry(std::size_t index) {
    const Trace &trace = Backplane::Instance().GetTrace();
    // Also guards the empty trace, where looking up an entry would divide by a ring size of zero.
    if (index >= trace.Size()) {
        return {};
    }
    return DescribeAccess(trace.At(index), trace.ModuleAt(index));
}

bool WriteDecodedTrace(const char *path) {
    std::FILE *file = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (file == nullptr) {
        return false;
    }
    const std::size_t size = Backplane::Instance().GetTrace().Size();
    bool written = true;
    for (std::size_t i = 0; i < size && written; ++i) {
        const std::string line = DescribeTraceEntry(i);
        written = std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF;
    }
    // fclose comes first so that the file is closed even after a failed write; it also reports
    // errors in output still buffered.
    return std::fclose(file) == 0 && written;
}

} // namespace ulvex::sim
