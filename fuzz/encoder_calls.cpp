// kov_Ostrin's 12 exports. Every access after the module check must lie in
// the block of the axis the call named (Init: register 15 only).
#include <algorithm>
#include <array>
#include <cstring>

#include "call_trace.h"
#include "export_calls.h"
#include "kov_Ostrin.h"

namespace kov::fuzz {

namespace {

// Axis 2's count bytes are read from registers 12 to 15, so this index is also the last one of
// that axis's block.
constexpr uint32_t REG_INIT = 15;
constexpr uint32_t REG_FIRMWARE = 16;
constexpr char LIB_DATE[] = "Sep 16 2009";

// Each axis has five registers: the control byte, then four count bytes. Axes 0, 1 and 2 have
// their control byte at 1, 6 and 11. Use it only after the axis has passed the module check.
uint32_t ControlRegister(int32_t axis) {
    return 5u * static_cast<uint32_t>(axis) + 1u;
}

template <size_t N> bool Untouched(const std::array<int32_t, N> &values) {
    return std::all_of(values.begin(), values.end(), [](int32_t value) { return value == CANARY; });
}

int32_t BitOf(uint32_t byte, unsigned bit) {
    return static_cast<int32_t>((byte >> bit) & 1u);
}

void Init(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t result = kov_Ostrin_Init(slot);
    const Call call = Capture("kov_Ostrin_Init", Library::Encoder, slot);
    // Init takes no axis, so axis 0 stands in and the unit test cannot fail.
    const CheckOutcome own = ExpectOwnCheck(call, result, 0);
    if (own.status != 0) {
        return;
    }
    Expect(result == 0, call, "result");
    // A zero byte needs no clearing, so this one read must be the last access.
    if (Low8(ExpectRead(call, own.end, REG_INIT)) == 0) {
        ExpectEnd(call, own.end + 1);
        return;
    }
    // Scripted reads can make the second byte differ from the first, so the write is held against
    // the second. If that is 0x35, the write must be 0x34: bit 0 cleared, the rest kept.
    const uint8_t second = Low8(ExpectRead(call, own.end + 1, REG_INIT));
    Expect(ExpectWrite(call, own.end + 2, REG_INIT) == (second & 0xFEu), call, "init clear");
    ExpectEnd(call, own.end + 3);
}

void GetFirmwareVersion(InputReader &in) {
    const int32_t slot = in.Int();
    const int16_t result = kov_Ostrin_GetFirmwareVersion(slot);
    const Call call = Capture("kov_Ostrin_GetFirmwareVersion", Library::Encoder, slot);
    // No module check: only the slot range, which indexes the address table.
    if (slot < 0 || slot > 7) {
        Expect(result == KOV_OSTRIN_ERR_SLOT, call, "slot out of range");
        ExpectEnd(call, 0);
        return;
    }
    // The byte must arrive without sign extension: 0xFF is version 255, which keeps it apart from
    // the negative statuses.
    Expect(result == Low8(ExpectRead(call, 0, REG_FIRMWARE)), call, "version byte");
    ExpectEnd(call, 1);
}

void GetLibVersion(InputReader & /*in*/) {
    const int16_t result = kov_Ostrin_GetLibVersion();
    // The call names no slot. Slot 0 only fills the field, as the trace has to be empty.
    const Call call = Capture("kov_Ostrin_GetLibVersion", Library::Encoder, 0);
    Expect(result == 0x1006, call, "library version");
    ExpectEnd(call, 0);
}

void GetLibDate(InputReader &in) {
    std::array<char, KOV_OSTRIN_LIB_DATE_SIZE> date{};
    char *buffer = in.Pointer(date.data());
    kov_Ostrin_GetLibDate(buffer);
    const Call call = Capture("kov_Ostrin_GetLibDate", Library::Encoder, 0);
    // The comparison covers the terminating null too, since sizeof counts it. With a null buffer
    // there is no text to compare, but the call must still return without port access.
    Expect(buffer == nullptr || std::memcmp(date.data(), LIB_DATE, sizeof(LIB_DATE)) == 0, call,
           "library date text");
    ExpectEnd(call, 0);
}

// SetMode and SetXOR: value test after the check, then the configuration
// write and the counter reset, each behind a module check of its own.
void SetField(InputReader &in, const char *name, int32_t (*set)(int32_t, int32_t, int32_t),
              int32_t lowest, int32_t highest, unsigned shift, uint32_t mask) {
    const int32_t slot = in.Int();
    const int32_t axis = in.Int();
    const int32_t value = in.Int();
    const int32_t result = set(slot, axis, value);
    const Call call = Capture(name, Library::Encoder, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, axis);
    if (own.status != 0) {
        return;
    }
    // Comes after the module check, so a call with both a bad slot and a bad value must report the
    // slot.
    if (value < lowest || value > highest) {
        Expect(result == KOV_OSTRIN_ERR_VALUE, call, "value out of range");
        ExpectEnd(call, own.end);
        return;
    }
    // The module may stop answering between the checks: the status of the
    // first one that fails comes back, and nothing follows it.
    const CheckOutcome write = ModuleCheckAt(call, own.end, axis);
    if (write.status != 0) {
        Expect(result == write.status, call, "status of the configuration write's check");
        ExpectEnd(call, write.end);
        return;
    }
    // When all checks pass, the trace has nine entries: the call's own check at 0 and 1, the
    // second check at 2 and 3, this write at 4, the third check at 5 and 6, then the reset's read
    // at 7 and write at 8.
    const uint32_t control = ExpectWrite(call, write.end, ControlRegister(axis));
    // The configuration fills bits 0 to 2, XOR in bit 0 and the mode in bits 1 and 2, so mode 3
    // with XOR 1 is 7. Only the field being set is compared; the other one just has to stay within
    // those bits.
    Expect(control <= 7 && ((control >> shift) & mask) == static_cast<uint32_t>(value), call,
           "control byte");
    const CheckOutcome reset = ModuleCheckAt(call, write.end + 1, axis);
    if (reset.status != 0) {
        Expect(result == reset.status, call, "status of the reset's check");
        ExpectEnd(call, reset.end);
        return;
    }
    // The write-back is derived from this read, not from the control byte written before, as a
    // scripted read may differ from it. A read of 0x2F must be written back as 7, without the line
    // states in bits 3 to 5.
    const uint8_t read = Low8(ExpectRead(call, reset.end, ControlRegister(axis)));
    Expect(ExpectWrite(call, reset.end + 1, ControlRegister(axis)) == (read & 7u), call,
           "counter reset write-back");
    ExpectEnd(call, reset.end + 2);
    Expect(result == 0, call, "result");
}

void SetMode(InputReader &in) {
    // Accepts modes 1 to 3. Mode 0 must be refused, although the two-bit field could hold it.
    SetField(in, "kov_Ostrin_SetMode", &kov_Ostrin_SetMode, 1, 3, 1, 3);
}

void SetXOR(InputReader &in) {
    SetField(in, "kov_Ostrin_SetXOR", &kov_Ostrin_SetXOR, 0, 1, 0, 1);
}

// The getters that read the control byte once: mode, XOR bit, line states.
// Returns the byte read, or -1 when the check failed (out-parameters then
// untouched).
template <size_t N>
int32_t ExpectControlRead(const Call &call, int32_t result, int32_t axis,
                          const std::array<int32_t, N> &outs) {
    const CheckOutcome own = ExpectOwnCheck(call, result, axis);
    if (own.status != 0) {
        Expect(Untouched(outs), call, "out-parameter written on failure");
        // Cannot be mistaken for a register byte, which is 0 to 255.
        return -1;
    }
    // The read is required even when the caller passed null pointers; those only suppress the
    // storing.
    const uint8_t byte = Low8(ExpectRead(call, own.end, ControlRegister(axis)));
    ExpectEnd(call, own.end + 1);
    Expect(result == 0, call, "result");
    return byte;
}

void GetField(InputReader &in, const char *name, int32_t (*get)(int32_t, int32_t, int32_t *),
              unsigned shift, uint32_t mask) {
    const int32_t slot = in.Int();
    const int32_t axis = in.Int();
    std::array<int32_t, 1> value{CANARY};
    int32_t *out = in.Pointer(value.data());
    const int32_t result = get(slot, axis, out);
    const Call call = Capture(name, Library::Encoder, slot);
    const int32_t byte = ExpectControlRead(call, result, axis, value);
    // After a failed check the canary has already been tested, and with a null pointer there is no
    // value to compare.
    if (byte >= 0 && out != nullptr) {
        // Byte 0x2D gives mode 2 (bits 1 and 2) and XOR 1 (bit 0).
        Expect(value[0] == static_cast<int32_t>((static_cast<uint32_t>(byte) >> shift) & mask),
               call, "field value");
    }
}

void GetMode(InputReader &in) {
    GetField(in, "kov_Ostrin_GetMode", &kov_Ostrin_GetMode, 1, 3);
}

void GetXOR(InputReader &in) {
    GetField(in, "kov_Ostrin_GetXOR", &kov_Ostrin_GetXOR, 0, 1);
}

// Expects the same read and write-back that end SetField, but behind a single module check: check
// at 0 and 1, read at 2, write at 3.
void ResetEncoder(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t axis = in.Int();
    const int32_t result = kov_Ostrin_ResetEncoder(slot, axis);
    const Call call = Capture("kov_Ostrin_ResetEncoder", Library::Encoder, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, axis);
    if (own.status != 0) {
        return;
    }
    const uint8_t read = Low8(ExpectRead(call, own.end, ControlRegister(axis)));
    Expect(ExpectWrite(call, own.end + 1, ControlRegister(axis)) == (read & 7u), call,
           "counter reset write-back");
    ExpectEnd(call, own.end + 2);
    Expect(result == 0, call, "result");
}

void Read32BitEncoder(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t axis = in.Int();
    std::array<uint32_t, 1> count{static_cast<uint32_t>(CANARY)};
    uint32_t *out = in.Pointer(count.data());
    const int32_t result = kov_Ostrin_Read32BitEncoder(slot, axis, out);
    const Call call = Capture("kov_Ostrin_Read32BitEncoder", Library::Encoder, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, axis);
    if (own.status != 0) {
        Expect(count[0] == static_cast<uint32_t>(CANARY), call, "out-parameter written on failure");
        return;
    }
    // The register after the control byte has two uses: writing 0 to it must come first, then the
    // count is read from it and the three registers that follow. For axis 1 that is a write to 7
    // and reads of 7 to 10.
    const uint32_t latch = ControlRegister(axis) + 1;
    Expect(ExpectWrite(call, own.end, latch) == 0, call, "latch write");
    uint32_t expected = 0;
    for (uint32_t byte = 0; byte < 4; ++byte) {
        // The lowest byte comes first: 0xEE, 0x02, 0, 0 make 0x2EE, which is 750.
        expected |= static_cast<uint32_t>(Low8(ExpectRead(call, own.end + 1 + byte, latch + byte)))
                    << (8u * byte);
    }
    // One write and four reads follow the check, whether or not the count has somewhere to go.
    ExpectEnd(call, own.end + 5);
    Expect(result == 0, call, "result");
    Expect(out == nullptr || count[0] == expected, call, "count bytes");
}

void GetLineStatus(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t axis = in.Int();
    std::array<int32_t, 3> lines{CANARY, CANARY, CANARY};
    // Each pointer is drawn separately, so a call can mix null and real ones.
    int32_t *first = in.Pointer(&lines[0]);
    int32_t *second = in.Pointer(&lines[1]);
    int32_t *index = in.Pointer(&lines[2]);
    const int32_t result = kov_Ostrin_GetLineStatus(slot, axis, first, second, index);
    const Call call = Capture("kov_Ostrin_GetLineStatus", Library::Encoder, slot);
    const int32_t byte = ExpectControlRead(call, result, axis, lines);
    if (byte < 0) {
        return;
    }
    const std::array<int32_t *, 3> outs = {first, second, index};
    for (unsigned i = 0; i < 3; ++i) {
        // Bits 3, 4 and 5 belong to the first, second and index line: byte 0x28 gives 1, 0 and 1.
        // Where the pointer was null, the canary must still be there, which also shows that no
        // value landed in a neighbour's place.
        const int32_t expected =
            outs[i] == nullptr ? CANARY : BitOf(static_cast<uint32_t>(byte), 3 + i);
        Expect(lines[i] == expected, call, "line state");
    }
}

void GetIndex(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t axis = in.Int();
    std::array<int32_t, 1> index{CANARY};
    int32_t *out = in.Pointer(index.data());
    const int32_t result = kov_Ostrin_GetIndex(slot, axis, out);
    const Call call = Capture("kov_Ostrin_GetIndex", Library::Encoder, slot);
    const int32_t byte = ExpectControlRead(call, result, axis, index);
    if (byte >= 0 && out != nullptr) {
        // Bit 5 is the one GetLineStatus reports through its third pointer, so the two exports
        // must agree on it.
        Expect(index[0] == BitOf(static_cast<uint32_t>(byte), 5), call, "index line");
    }
}

} // namespace

const ExportCall EncoderExportCalls[] = {
    Init,   GetFirmwareVersion, GetLibVersion,    GetLibDate,    SetMode,  GetMode, SetXOR,
    GetXOR, ResetEncoder,       Read32BitEncoder, GetLineStatus, GetIndex,
};
// Taken from the array itself, so a new entry is counted without a second edit.
const size_t ENCODER_EXPORT_COUNT = std::size(EncoderExportCalls);

} // namespace kov::fuzz
