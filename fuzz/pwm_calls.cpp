// kov_Varnel's 19 exports. Every register access after the module check is
// held against the documented sequence, the channel commits included.
#include <algorithm>
#include <array>
#include <cstring>

#include "call_trace.h"
#include "export_calls.h"
#include "kov_Varnel.h"

namespace kov::fuzz {

namespace {

constexpr uint32_t REG_INIT = 0;
constexpr uint32_t REG_INPUTS = 1;
constexpr uint32_t REG_SYNC_GROUP = 2;
constexpr uint32_t REG_TRIGGER1 = 3;
constexpr uint32_t REG_TRIGGER2 = 4;
// Offsets 5 and 6 have two names each, since the direction decides the meaning: a read of 5 echoes
// the channel selection and a write stops the sync group; a read of 6 gives the firmware version
// and a write starts the group.
constexpr uint32_t REG_SELECT_READBACK = 5;
constexpr uint32_t REG_SYNC_STOP = 5;
constexpr uint32_t REG_FIRMWARE = 6;
constexpr uint32_t REG_SYNC_START = 6;
constexpr uint32_t REG_SELECT = 7;
// First of four registers, 8 to 11: high count low byte, high count high byte, then the low count
// in the same order.
constexpr uint32_t REG_COUNTS = 8;
constexpr uint32_t REG_BURST = 12;
constexpr uint32_t REG_CONFIG = 14;
constexpr uint32_t REG_START = 15;
constexpr uint32_t CONFIG_ENABLE_BIT = 0x08;
// 65,536 << 7, the longest time that the largest prescaler, 7, still brings down to 65,536 counts.
constexpr uint32_t MAX_COUNT = 0x800000;
constexpr char LIB_DATE[] = "Jul 30 2009";

bool ChannelInRange(int32_t channel) {
    return channel >= 0 && channel <= 7;
}

// Needs a channel of 0 to 7: 8 would give a mask of 0 after the cast, and a negative one an
// undefined shift. Channel 3 gives 0x08.
uint8_t MaskOf(int32_t channel) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(channel));
}

// One CommitChannel sequence from access from: check, select, read-back,
// then count writes of registers first, first+1, ...
CheckOutcome CommitAt(const Call &call, size_t from, int32_t channel, uint32_t first,
                      size_t count) {
    // Each commit repeats the module check, so it can fail here although the export's entry check
    // passed. The outcome's end is the index of the next access to examine, which lets callers
    // chain sequences.
    const CheckOutcome check = ModuleCheckAt(call, from, channel);
    if (check.status != 0) {
        return check;
    }
    const uint32_t selected = ExpectWrite(call, check.end, REG_SELECT);
    Expect(selected == MaskOf(channel), call, "channel selected with a wrong mask");
    const uint32_t echoed = ExpectRead(call, check.end + 1, REG_SELECT_READBACK);
    // Only the low byte of the echo counts. On a mismatch the commit stops after the select and
    // the read-back, so end points past those two and no data write is expected.
    if (Low8(echoed) != selected) {
        return {KOV_VARNEL_ERR_CHANNEL_SELECT, check.end + 2};
    }
    for (size_t i = 0; i < count; ++i) {
        (void)ExpectWrite(call, check.end + 2 + i, first + static_cast<uint32_t>(i));
    }
    // With a check of one access starting at 4, select is 5, read-back 6, four count writes are 7
    // to 10, and end is 11.
    return {0, check.end + 2 + count};
}

// A commit with a single data write, so on success the configuration byte is the access at end -
// 1. On failure that position holds something else, which is why callers test status before
// looking at it.
CheckOutcome ConfigCommitAt(const Call &call, size_t from, int32_t channel) {
    return CommitAt(call, from, channel, REG_CONFIG, 1);
}

// Read-modify-write of one channel bit of a mask register at access at.
void ExpectBitWrite(const Call &call, size_t at, uint32_t reg, int32_t channel, bool on) {
    const uint8_t read = Low8(ExpectRead(call, at, reg));
    const uint32_t written = ExpectWrite(call, at + 1, reg);
    // The other seven bits must come from the value just read: 0x81 with channel 3 switched on
    // becomes 0x89, and with channel 0 switched off 0x80. The cast drops the upper bits that the
    // complement sets.
    const auto wanted = static_cast<uint8_t>(on ? read | MaskOf(channel) : read & ~MaskOf(channel));
    Expect(written == wanted, call, "mask register rewritten with other bits changed");
}

// Needs eight elements in flags, bit 0 first: 0x05 wants 1 in flags 0 and 2 and 0 elsewhere. The
// comparison is exact, so a flag still holding CANARY fails as well.
void ExpectBits(const Call &call, const int32_t *flags, uint8_t byte) {
    for (unsigned i = 0; i < 8; ++i) {
        Expect(flags[i] == static_cast<int32_t>((static_cast<uint32_t>(byte) >> i) & 1u), call,
               "flag differs from its bit");
    }
}

// Holds too when the export was handed a null pointer, since the local array then keeps its fill.
template <size_t N> bool Untouched(const std::array<int32_t, N> &values) {
    return std::all_of(values.begin(), values.end(), [](int32_t value) { return value == CANARY; });
}

void Init(InputReader &in) {
    // Arguments are drawn in statements of their own throughout, because C++ leaves the evaluation
    // order of function arguments open and the same input must decode to the same call everywhere.
    const int32_t slot = in.Int();
    const int16_t result = kov_Varnel_Init(slot);
    const Call call = Capture("kov_Varnel_Init", Library::Pwm, slot);
    // Exports without a channel pass 0 here, a value that is always in range. After a failed check
    // there is nothing more to examine.
    const CheckOutcome own = ExpectOwnCheck(call, result, 0);
    if (own.status == 0) {
        Expect(result == 0 && ExpectWrite(call, own.end, REG_INIT) == 0, call, "init write");
        ExpectEnd(call, own.end + 1);
    }
}

void GetFirmwareVersion(InputReader &in) {
    const int32_t slot = in.Int();
    const int16_t result = kov_Varnel_GetFirmwareVersion(slot);
    const Call call = Capture("kov_Varnel_GetFirmwareVersion", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, 0);
    if (own.status == 0) {
        // The answer is the low byte alone, 0 to 255, whatever the upper 24 bits of the register
        // read hold.
        Expect(result == Low8(ExpectRead(call, own.end, REG_FIRMWARE)), call, "version byte");
        ExpectEnd(call, own.end + 1);
    }
}

void GetLibVersion(InputReader & /*in*/) {
    const int16_t result = kov_Varnel_GetLibVersion();
    // The export takes no slot, so 0 only fills the parameter. Ending at access 0 means the call
    // may touch no register.
    const Call call = Capture("kov_Varnel_GetLibVersion", Library::Pwm, 0);
    Expect(result == 0x1005, call, "library version");
    ExpectEnd(call, 0);
}

void GetLibDate(InputReader &in) {
    // Exactly the documented 12 bytes, so a longer copy meets the sanitizer.
    std::array<char, KOV_VARNEL_LIB_DATE_SIZE> date{};
    char *buffer = in.Pointer(date.data());
    const int16_t result = kov_Varnel_GetLibDate(buffer);
    const Call call = Capture("kov_Varnel_GetLibDate", Library::Pwm, 0);
    Expect(result == 0, call, "library date result");
    // sizeof counts the terminator, so the comparison covers all 12 bytes. A null buffer skips it,
    // but the result must still be 0.
    Expect(buffer == nullptr || std::memcmp(date.data(), LIB_DATE, sizeof(LIB_DATE)) == 0, call,
           "library date text");
    ExpectEnd(call, 0);
}

void GetDI(InputReader &in) {
    const int32_t slot = in.Int();
    std::array<int32_t, 1> value{CANARY};
    std::array<int32_t, 8> inputs{};
    inputs.fill(CANARY);
    // The two pointers are made null independently, so the input covers either output missing,
    // both, or neither.
    int32_t *valueOut = in.Pointer(value.data());
    int32_t *inputsOut = in.Pointer(inputs.data());
    const int16_t result = kov_Varnel_GetDI(slot, valueOut, inputsOut);
    const Call call = Capture("kov_Varnel_GetDI", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, 0);
    if (own.status != 0) {
        Expect(Untouched(value) && Untouched(inputs), call, "out-parameter written on failure");
        return;
    }
    const auto lines = static_cast<uint8_t>(~ExpectRead(call, own.end, REG_INPUTS));
    ExpectEnd(call, own.end + 1);
    Expect(result == 0, call, "result");
    Expect(valueOut == nullptr || value[0] == lines, call, "inputs value");
    if (inputsOut != nullptr) {
        ExpectBits(call, inputs.data(), lines);
    }
}

// The configuration byte, then the four count registers: what the four
// timing exports write once the plan is accepted.
int32_t ExpectTimingCommits(const Call &call, size_t from, int32_t channel) {
    // The counts are committed only after the configuration succeeded. The returned status is that
    // of the first commit to fail, or 0, and the caller compares it with the export's result.
    const CheckOutcome config = ConfigCommitAt(call, from, channel);
    if (config.status != 0) {
        ExpectEnd(call, config.end);
        return config.status;
    }
    const CheckOutcome counts = CommitAt(call, config.end, channel, REG_COUNTS, 4);
    ExpectEnd(call, counts.end);
    return counts.status;
}

// These two statuses mean the requested high or low time does not fit. The timing exports answer
// them before any commit, so no access may follow the entry check.
bool IsPlanRefusal(int32_t result) {
    return result == KOV_VARNEL_ERR_HIGH_COUNT || result == KOV_VARNEL_ERR_LOW_COUNT;
}

// Joins two neighbouring writes, low byte first: 0x10 then 0x27 give 0x2710, which is 10,000.
uint32_t CountWritten(const Call &call, size_t lowByteAt) {
    return static_cast<uint32_t>(Low8(call.trace[lowByteAt].value)) |
           static_cast<uint32_t>(Low8(call.trace[lowByteAt + 1].value)) << 8u;
}

void SetPWMDutyCount(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const uint32_t high = in.Unsigned();
    const uint32_t low = in.Unsigned();
    const int16_t result = kov_Varnel_SetPWMDutyCount(slot, channel, high, low);
    const Call call = Capture("kov_Varnel_SetPWMDutyCount", Library::Pwm, slot);
    // Only the slot and channel ranges come before the store; the module
    // itself is checked by the first commit.
    if (slot < 0 || slot > 7 || !ChannelInRange(channel)) {
        // The slot is tested first, so slot 9 with channel 9 must answer the slot error. Neither
        // refusal may reach a register.
        Expect(result == (slot < 0 || slot > 7 ? KOV_VARNEL_ERR_SLOT : KOV_VARNEL_ERR_CHANNEL),
               call, "range test");
        ExpectEnd(call, 0);
        return;
    }
    if (high > MAX_COUNT || low > MAX_COUNT) {
        // When both times are over the limit the high one is reported. MAX_COUNT itself is still
        // accepted.
        Expect(result == (high > MAX_COUNT ? KOV_VARNEL_ERR_HIGH_COUNT : KOV_VARNEL_ERR_LOW_COUNT),
               call, "count limit");
        ExpectEnd(call, 0);
        return;
    }
    // There is no separate entry check in this export, so the first commit starts at access 0.
    Expect(result == ExpectTimingCommits(call, 0, channel), call, "result of the commits");
    if (result == 0) {
        // One prescaler for both: the smallest that brings both to 65,536.
        unsigned k = 0;
        // For 100,000 and 50,000, k = 0 fails because 100,000 is over 65,536, and k = 1 allows
        // 131,072; the counts become 50,000 and 25,000. The limits tested above guarantee that k =
        // 7 suffices.
        while (k < 7 && (high > (0x10000u << k) || low > (0x10000u << k))) {
            ++k;
        }
        // Both commits succeeded, so positions are fixed: check 0, select 1, read-back 2,
        // configuration 3, then check 4, select 5, read-back 6 and the counts at 7 to 10.
        Expect((call.trace[3].value & 7u) == k, call, "prescaler");
        // The mask turns a prescaled count of 65,536 into 0, as two byte registers cannot hold it:
        // 0x800000 >> 7 is 65,536 and is written as 0.
        Expect(CountWritten(call, 7) == ((high >> k) & 0xFFFFu) &&
                   CountWritten(call, 9) == ((low >> k) & 0xFFFFu),
               call, "prescaled counts");
    }
}

// Shared by the three frequency and duty exports; Value is uint32_t or float. The timing
// arithmetic is not recomputed: a plan refusal is accepted if nothing follows the entry check, and
// any other result must match the commits found in the trace.
template <typename Value>
void SetDuty(InputReader &in, const char *name, int16_t (*set)(int32_t, int32_t, Value, Value),
             Value frequency, Value duty) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const int16_t result = set(slot, channel, frequency, duty);
    const Call call = Capture(name, Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    if (IsPlanRefusal(result)) {
        ExpectEnd(call, own.end);
        return;
    }
    Expect(result == ExpectTimingCommits(call, own.end, channel), call, "result of the commits");
}

void SetPWMDuty(InputReader &in) {
    // Frequency and duty are drawn before SetDuty draws slot and channel; the other two wrappers
    // keep the same order.
    const uint32_t frequency = in.Unsigned();
    const uint32_t duty = in.Unsigned();
    SetDuty(in, "kov_Varnel_SetPWMDuty", &kov_Varnel_SetPWMDuty, frequency, duty);
}

void SetPWMDutyDeci(InputReader &in) {
    const uint32_t frequency = in.Unsigned();
    const uint32_t duty = in.Unsigned();
    SetDuty(in, "kov_Varnel_SetPWMDutyDeci", &kov_Varnel_SetPWMDutyDeci, frequency, duty);
}

void SetPWMDutyFloat(InputReader &in) {
    const float frequency = in.Float();
    const float duty = in.Float();
    SetDuty(in, "kov_Varnel_SetPWMDutyFloat", &kov_Varnel_SetPWMDutyFloat, frequency, duty);
}

void SetBurstCount(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const uint32_t count = in.Unsigned();
    const int16_t result = kov_Varnel_SetBurstCount(slot, channel, count);
    const Call call = Capture("kov_Varnel_SetBurstCount", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    // A count of 0 is replaced by 1 and only the low register is written, so one data write is
    // expected instead of two.
    const CheckOutcome burst = CommitAt(call, own.end, channel, REG_BURST, count == 0 ? 1 : 2);
    ExpectEnd(call, burst.end);
    Expect(result == burst.status, call, "result of the burst commit");
    if (burst.status == 0) {
        const size_t at = burst.end - (count == 0 ? 1 : 2);
        // For 300 the writes are 44 and 1. The second value is compared without a mask: 0x12345
        // wants 0x45, then 0x123.
        Expect(count == 0 ? call.trace[at].value == 1
                          : call.trace[at].value == (count & 0xFFu) &&
                                call.trace[at + 1].value == count >> 8u,
               call, "burst count bytes");
    }
}

void SetPWMCountMode(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const int32_t mode = in.Int();
    const int16_t result = kov_Varnel_SetPWMCountMode(slot, channel, mode);
    const Call call = Capture("kov_Varnel_SetPWMCountMode", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    size_t at = own.end;
    // The whole mode value decides this branch, while only its low four bits reach the
    // configuration byte. No mode is refused.
    if (mode == KOV_VARNEL_COUNT_MODE_BURST) {
        // Two data writes here, 1 and then 0, so the high byte is cleared as well, unlike a count
        // of 0 in SetBurstCount.
        const CheckOutcome burst = CommitAt(call, at, channel, REG_BURST, 2);
        if (burst.status != 0) {
            Expect(result == burst.status, call, "result of the burst commit");
            ExpectEnd(call, burst.end);
            return;
        }
        Expect(call.trace[burst.end - 2].value == 1 && call.trace[burst.end - 1].value == 0, call,
               "burst count reset to 1");
        at = burst.end;
    }
    const CheckOutcome config = ConfigCommitAt(call, at, channel);
    ExpectEnd(call, config.end);
    Expect(result == config.status, call, "result of the configuration commit");
    if (config.status == 0) {
        // Bits 4 to 7 carry the mode's low four bits; the rest are shifted out.
        Expect((call.trace[config.end - 1].value >> 4u) == (static_cast<uint32_t>(mode) & 0x0Fu),
               call, "count mode bits");
    }
}

void PWMStart(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const int16_t result = kov_Varnel_PWMStart(slot, channel);
    const Call call = Capture("kov_Varnel_PWMStart", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    const CheckOutcome config = ConfigCommitAt(call, own.end, channel);
    if (config.status != 0) {
        // Documented: -1 whatever the configuration write's failure was.
        Expect(result == -1, call, "failed configuration write answers -1");
        ExpectEnd(call, config.end);
        return;
    }
    // Starting takes two commits: the configuration with the enable bit set, then a 0 to the start
    // register. The order matters, since the start is made only once the configuration succeeded.
    Expect((call.trace[config.end - 1].value & CONFIG_ENABLE_BIT) != 0, call, "enable bit");
    const CheckOutcome start = CommitAt(call, config.end, channel, REG_START, 1);
    ExpectEnd(call, start.end);
    // Unlike the configuration's failure, a failure of the start commit is passed on with its own
    // status.
    Expect(result == start.status, call, "result of the start commit");
    Expect(start.status != 0 || call.trace[start.end - 1].value == 0, call, "start command");
}

// Expects two configuration commits, the first with the enable bit clear and the second with it
// set again. If the first fails, its end is where it broke off, and the second is looked for from
// there.
void PWMStop(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const int16_t result = kov_Varnel_PWMStop(slot, channel);
    const Call call = Capture("kov_Varnel_PWMStop", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    const CheckOutcome off = ConfigCommitAt(call, own.end, channel);
    Expect(off.status != 0 || (call.trace[off.end - 1].value & CONFIG_ENABLE_BIT) == 0, call,
           "stop write keeps the enable bit");
    // The second write is made whatever the first's fate; its status is dropped.
    const CheckOutcome on = ConfigCommitAt(call, off.end, channel);
    Expect(on.status != 0 || (call.trace[on.end - 1].value & CONFIG_ENABLE_BIT) != 0, call,
           "second write lacks the enable bit");
    ExpectEnd(call, on.end);
    // A first commit that succeeds gives 0 even when the second one fails.
    Expect(result == off.status, call, "result is the first write's status");
}

void SetSyncChannel(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const int32_t flag = in.Int();
    const int16_t result = kov_Varnel_SetSyncChannel(slot, channel, flag);
    const Call call = Capture("kov_Varnel_SetSyncChannel", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    size_t at = own.end;
    // Any nonzero flag joins the group. Leaving it needs no configuration commit, so the mask
    // register is then rewritten straight after the entry check.
    if (flag != 0) {
        // A failure here neither ends the call nor shows in the result: the group register is
        // still rewritten from config.end on, and the export answers 0.
        const CheckOutcome config = ConfigCommitAt(call, at, channel);
        Expect(config.status != 0 || (call.trace[config.end - 1].value & CONFIG_ENABLE_BIT) != 0,
               call, "joining the group enables");
        at = config.end;
    }
    ExpectBitWrite(call, at, REG_SYNC_GROUP, channel, flag != 0);
    ExpectEnd(call, at + 2);
    Expect(result == 0, call, "result");
}

void GetSyncChannel(InputReader &in) {
    const int32_t slot = in.Int();
    std::array<int32_t, 8> flags{};
    flags.fill(CANARY);
    int32_t *flagsOut = in.Pointer(flags.data());
    const int16_t result = kov_Varnel_GetSyncChannel(slot, flagsOut);
    const Call call = Capture("kov_Varnel_GetSyncChannel", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, 0);
    if (own.status != 0) {
        Expect(Untouched(flags), call, "out-parameter written on failure");
        return;
    }
    // The read takes place even with a null pointer; only the comparison of the flags is skipped
    // then.
    const uint8_t group = Low8(ExpectRead(call, own.end, REG_SYNC_GROUP));
    ExpectEnd(call, own.end + 1);
    Expect(result == 0, call, "result");
    if (flagsOut != nullptr) {
        ExpectBits(call, flags.data(), group);
    }
}

// Both group commands are one write of 1 and differ only in the register. The slot is the sole
// argument, as the group's members come from the mask that SetSyncChannel maintains.
void SyncCommand(InputReader &in, const char *name, int16_t (*command)(int32_t), uint32_t reg) {
    const int32_t slot = in.Int();
    const int16_t result = command(slot);
    const Call call = Capture(name, Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, 0);
    if (own.status == 0) {
        // The write is examined only if the result is 0, because && stops at the first false
        // operand; either mismatch fails the same check.
        Expect(result == 0 && ExpectWrite(call, own.end, reg) == 1, call, "sync command");
        ExpectEnd(call, own.end + 1);
    }
}

void SyncStart(InputReader &in) {
    SyncCommand(in, "kov_Varnel_SyncStart", &kov_Varnel_SyncStart, REG_SYNC_START);
}

void SyncStop(InputReader &in) {
    SyncCommand(in, "kov_Varnel_SyncStop", &kov_Varnel_SyncStop, REG_SYNC_STOP);
}

void SetHardwareTrigChannel(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    const int32_t mode = in.Int();
    const int16_t result = kov_Varnel_SetHardwareTrigChannel(slot, channel, mode);
    const Call call = Capture("kov_Varnel_SetHardwareTrigChannel", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        return;
    }
    // The mode is judged after the module check, so an unknown mode on a failing module reports
    // the module's status. Nothing may be written for it.
    if (mode < 0 || mode > 2) {
        Expect(result == -1, call, "unknown mode answers -1");
        ExpectEnd(call, own.end);
        return;
    }
    size_t at = own.end;
    // Mode 0 disarms and leaves the configuration alone. For modes 1 and 2 a failed configuration
    // commit does not stop the call; the trigger registers are still rewritten.
    if (mode != 0) {
        const CheckOutcome config = ConfigCommitAt(call, at, channel);
        Expect(config.status != 0 || (call.trace[config.end - 1].value & CONFIG_ENABLE_BIT) != 0,
               call, "arming enables");
        at = config.end;
    }
    // Both registers are rewritten in each mode, which keeps a channel from being armed in two
    // modes: mode 1 sets the bit in the first and clears it in the second, mode 2 the reverse, and
    // mode 0 clears both. That makes four accesses.
    ExpectBitWrite(call, at, REG_TRIGGER1, channel, mode == 1);
    ExpectBitWrite(call, at + 2, REG_TRIGGER2, channel, mode == 2);
    ExpectEnd(call, at + 4);
    Expect(result == 0, call, "result");
}

void GetHardwareTrigChannel(InputReader &in) {
    const int32_t slot = in.Int();
    const int32_t channel = in.Int();
    std::array<int32_t, 1> mode{CANARY};
    int32_t *modeOut = in.Pointer(mode.data());
    const int16_t result = kov_Varnel_GetHardwareTrigChannel(slot, channel, modeOut);
    const Call call = Capture("kov_Varnel_GetHardwareTrigChannel", Library::Pwm, slot);
    const CheckOutcome own = ExpectOwnCheck(call, result, channel);
    if (own.status != 0) {
        Expect(Untouched(mode), call, "out-parameter written on failure");
        return;
    }
    // Both registers are read whatever the first one holds, so two accesses always follow the
    // entry check.
    const bool mode1 = (ExpectRead(call, own.end, REG_TRIGGER1) & MaskOf(channel)) != 0;
    const bool mode2 = (ExpectRead(call, own.end + 1, REG_TRIGGER2) & MaskOf(channel)) != 0;
    ExpectEnd(call, own.end + 2);
    // For channel 2, values 0x04 and 0x00 give mode 1, 0x00 and 0x04 give 2, and 0x04 in both
    // gives -1.
    const int32_t armed = mode1 && mode2 ? -1 : mode1 ? 1 : mode2 ? 2 : 0;
    // Both bits set is the one failure that stores its answer, -1.
    Expect(result == (armed == -1 ? -1 : 0), call, "result");
    Expect(modeOut == nullptr || mode[0] == armed, call, "trigger mode");
}

} // namespace

// RunOp picks an entry by the op byte modulo the combined size of both tables, so adding, removing
// or moving an entry makes saved inputs call other exports. The extern declarations in
// export_calls.h give these constants external linkage, which const at namespace scope lacks by
// default.
const ExportCall PwmExportCalls[] = {
    Init,
    GetFirmwareVersion,
    GetLibVersion,
    GetLibDate,
    GetDI,
    SetPWMDutyCount,
    SetPWMDuty,
    SetPWMDutyDeci,
    SetPWMDutyFloat,
    SetBurstCount,
    SetPWMCountMode,
    PWMStart,
    PWMStop,
    SetSyncChannel,
    GetSyncChannel,
    SyncStart,
    SyncStop,
    SetHardwareTrigChannel,
    GetHardwareTrigChannel,
};
// Taken from the table itself, so the split between the PWM and encoder indexes in RunOp follows
// when an entry is added.
const size_t PWM_EXPORT_COUNT = std::size(PwmExportCalls);

} // namespace kov::fuzz
