// The SDK's exports as the proxy passes them on. proxy/make_proxy.py writes
// the table and the stubs (proxy_exports.cpp) from the export table of the
// SDK the proxy is made for; the proxy fills kov_proxy_targets from the SDK
// it loads, before the program's first call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::trace_proxy {

// Which of the proxy's traced entries an export is, if any.
enum class Traced : uint8_t { No, Read, Write, SlotLimit };

struct ExportEntry {
    const char *name; // null: by ordinal alone
    uint32_t ordinal; // 0 where the platform has none
    Traced traced;
};

extern const ExportEntry EXPORTS[];
extern const std::size_t EXPORT_COUNT;

} // namespace kov::trace_proxy

// The address each stub jumps to, by its export's index in EXPORTS.
extern "C" void *kov_proxy_targets[];

// A stub: the export's own symbol, a jump through its target. A jump leaves
// the caller's arguments, return address and calling convention untouched.
// The compiler does not know of the section switched here: the stubs have a
// file of their own.
#if defined(__i386__) && defined(_WIN32)
#define KOV_PROXY_STUB(index, symbol)                                                              \
    __asm__(".text\n.globl _" #symbol "\n.def _" #symbol ";.scl 2;.type 32;.endef\n"               \
            ".p2align 4\n_" #symbol ":\n\tjmp *_kov_proxy_targets+4*" #index "\n");
#elif defined(__x86_64__) && defined(__ELF__)
#define KOV_PROXY_STUB(index, symbol)                                                              \
    __asm__(".text\n.globl " #symbol "\n.type " #symbol ",@function\n.p2align 4\n" #symbol         \
            ":\n\tjmp *kov_proxy_targets+8*" #index "(%rip)\n.size " #symbol ",.-" #symbol "\n");
#else
#define KOV_PROXY_STUB(index, symbol)                                                              \
    static_assert(sizeof(index) == 0,                                                              \
                  "the proxy's stubs are written for i386 Windows and x86-64 ELF");
#endif
