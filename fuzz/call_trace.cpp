/*
 * Judges an export call by the port accesses it caused. Capture moves the simulator's trace into a
 * Call and checks the address window; the other helpers then read that copy by position.
 * ModuleCheckAt works out from the recorded values which status the driver must have reached and
 * at which index its next access belongs, so checks can be chained through the returned end. A
 * mismatch goes to Fail, which does not return. Each export call needs its own Capture before the
 * next one, or the two traces run together.
 */
#include "call_trace.h"

#include <cstdio>
#include <cstdlib>

#include "ulvex_sim.h"

namespace kov::fuzz {

namespace {

// These limits and statuses are written out here instead of being taken from the drivers, so a
// changed driver value shows up as a mismatch.
constexpr int32_t SLOT_COUNT = 8;
constexpr uint32_t PWM_HIGHEST_REGISTER = 15;
constexpr uint32_t ENCODER_HIGHEST_REGISTER = 16;
constexpr uint8_t PWM_ID = ULVEX_SIM_PWM_MODULE_ID;
constexpr uint8_t ENCODER_ID = ULVEX_SIM_ENCODER_MODULE_ID;
constexpr int32_t PWM_HIGHEST_CHANNEL = 7;
constexpr int32_t ENCODER_HIGHEST_AXIS = 2;
constexpr int32_t ERR_MODULE_ID = -1;
constexpr int32_t ERR_SLOT = -2;
constexpr int32_t ERR_CHANNEL = -3;

uint64_t capturedCalls = 0;

bool SlotInRange(int32_t slot) {
    return slot >= 0 && slot < SLOT_COUNT;
}

// Needs a slot in range, since a negative one would wrap in the unsigned cast.
uint32_t SlotBase(int32_t slot) {
    return ULVEX_SIM_SLOT_BASE + ULVEX_SIM_SLOT_SPAN * static_cast<uint32_t>(slot);
}

const char *KindName(int32_t kind) {
    switch (kind) {
    case ULVEX_SIM_READ:
        return "R";
    case ULVEX_SIM_WRITE:
        return "W";
    case ULVEX_SIM_SLOT_LIMIT:
        return "L";
    default:
        return "?";
    }
}

void CheckWindow(const Call &call) {
    const uint32_t highest =
        call.library == Library::Pwm ? PWM_HIGHEST_REGISTER : ENCODER_HIGHEST_REGISTER;
    for (const ulvex_sim_access &access : call.trace) {
        // A slot-limit query is no port access and has no register, so it is checked apart and
        // skips the window test.
        if (access.kind == ULVEX_SIM_SLOT_LIMIT) {
            Expect(call.library == Library::Encoder, call,
                   "the PWM library queried the slot limit");
            Expect(access.address == 0, call, "slot-limit entry with an address");
            continue;
        }
        Expect(access.kind == ULVEX_SIM_READ || access.kind == ULVEX_SIM_WRITE, call,
               "unknown access kind");
        Expect(SlotInRange(call.slot), call, "port access for a slot outside 0 to 7");
        const uint32_t base = SlotBase(call.slot);
        // The lower bound is tested first, which keeps the unsigned subtraction from wrapping.
        // Offset 16 passes for the encoder but fails for PWM, whose last register is 15.
        Expect(access.address >= base && access.address - base <= highest, call,
               "access outside the module's register window of the slot");
    }
}

} // namespace

Call Capture(const char *name, Library library, int32_t slot) {
    Call call{name, library, slot, {}};
    const size_t size = ulvex_sim_trace_size();
    call.trace.resize(size);
    for (size_t i = 0; i < size; ++i) {
        (void)ulvex_sim_trace_get(i, &call.trace[i]);
    }
    // The checks go by position, so a trace with dropped entries would prove nothing. The test
    // comes after the copying so that Fail can still print what was recorded.
    Expect(ulvex_sim_trace_dropped() == 0, call, "trace overflowed");
    ulvex_sim_trace_clear();
    ++capturedCalls;
    CheckWindow(call);
    return call;
}

uint64_t CapturedCalls() {
    return capturedCalls;
}

void Fail(const Call &call, const char *what) {
    (void)std::fprintf(stderr, "kov_fuzz finding: %s (slot %d): %s\ntrace:", call.name,
                       static_cast<int>(call.slot), what);
    // A read of address 0x2A0 that returned 5 is printed as R2A0=5.
    for (const ulvex_sim_access &access : call.trace) {
        (void)std::fprintf(stderr, " %s%X=%X", KindName(access.kind),
                           static_cast<unsigned>(access.address),
                           static_cast<unsigned>(access.value));
    }
    (void)std::fprintf(stderr, "\n");
    std::abort();
}

uint32_t RegisterAt(const Call &call, size_t at) {
    return call.trace[at].address - SlotBase(call.slot);
}

bool IsReadAt(const Call &call, size_t at, uint32_t reg) {
    // The order matters: the size test guards the index, and the kind test keeps slot-limit
    // entries, whose address is 0, away from the register arithmetic.
    return at < call.trace.size() && call.trace[at].kind == ULVEX_SIM_READ &&
           RegisterAt(call, at) == reg;
}

bool IsWriteAt(const Call &call, size_t at, uint32_t reg) {
    return at < call.trace.size() && call.trace[at].kind == ULVEX_SIM_WRITE &&
           RegisterAt(call, at) == reg;
}

uint32_t ExpectRead(const Call &call, size_t at, uint32_t reg) {
    // Expect does not return on a mismatch, so the index below is valid.
    Expect(IsReadAt(call, at, reg), call, "expected register read missing");
    return call.trace[at].value;
}

uint32_t ExpectWrite(const Call &call, size_t at, uint32_t reg) {
    Expect(IsWriteAt(call, at, reg), call, "expected register write missing");
    return call.trace[at].value;
}

void ExpectEnd(const Call &call, size_t end) {
    Expect(call.trace.size() == end, call, "accesses beyond the documented ones");
}

// Works from the recorded values, not from the simulator's present state, because a scripted read
// may have returned something else than the register holds. With from = 0, a passing encoder check
// is a read at 0 and a query at 1, giving {0, 2}; a passing PWM check gives {0, 1}.
CheckOutcome ModuleCheckAt(const Call &call, size_t from, int32_t unit) {
    if (!SlotInRange(call.slot)) {
        return {ERR_SLOT, from};
    }
    const bool pwm = call.library == Library::Pwm;
    const uint32_t id = ExpectRead(call, from, 0);
    if (Low8(id) != (pwm ? PWM_ID : ENCODER_ID)) {
        return {ERR_MODULE_ID, from + 1};
    }
    size_t end = from + 1;
    if (!pwm) {
        Expect(end < call.trace.size() && call.trace[end].kind == ULVEX_SIM_SLOT_LIMIT, call,
               "module check without its slot-limit query");
        // The cast restores the sign: 0xFFFFFFFF becomes -1, and then even slot 0 lies above the
        // limit. A slot equal to the limit passes.
        const auto limit = static_cast<int32_t>(call.trace[end].value);
        ++end;
        if (call.slot > limit) {
            return {ERR_SLOT, end};
        }
    }
    // Tested last, so a bad unit on a wrong module yields the identification error, not the
    // channel error.
    if (unit < 0 || unit > (pwm ? PWM_HIGHEST_CHANNEL : ENCODER_HIGHEST_AXIS)) {
        return {ERR_CHANNEL, end};
    }
    return {0, end};
}

CheckOutcome ExpectOwnCheck(const Call &call, int32_t result, int32_t unit) {
    const CheckOutcome own = ModuleCheckAt(call, 0, unit);
    if (own.status != 0) {
        Expect(result == own.status, call, "result differs from the failed module check's status");
        ExpectEnd(call, own.end);
    }
    // When the status is 0 nothing has been said about the result yet; the caller has to check it
    // along with the accesses from end on.
    return own;
}

} // namespace kov::fuzz
