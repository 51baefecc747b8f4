// The proxy's pure parts: a record's text, and its settings.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "record.h"
#include "settings.h"

namespace kov::trace_proxy {
namespace {

// The access lists its three counters first, but the text spreads them out: the first opens the
// record, while the second and third follow the value. The answer comes last, as eight hex digits,
// so -2 reads 0xFFFFFFFE. A slot-limit record has no address and shows its limit as a signed
// decimal.
struct RecordCase {
    const char *name;
    Access access;
    const char *text; // without the padding and newline; cut to the record
};

TEST(ProxyRecordTest, WritesTheFieldsPaddedToTheRecord) {
    const RecordCase cases[] = {
        {"a read", {0, 0, 4242, Op::Read, 0x3000, 0x64, 0x64}, "0 R 0x3000 0x64 0 4242 0x00000064"},
        {"a wide write and its answer",
         {1834, 17, 7, Op::Write, 0x3807, 0x101, -2},
         "1834 W 0x3807 0x101 17 7 0xFFFFFFFE"},
        {"numbers of ten digits and more, with zeros inside",
         {1000000005, 4294967296, 1, Op::Read, 0xFFFFFFFF, 0, 0},
         "1000000005 R 0xFFFFFFFF 0x00 4294967296 1 0x00000000"},
        {"a negative slot limit",
         {3, 2, 1, Op::SlotLimit, 0, 0xFFFFFFFF, -1},
         "3 L -1 2 1 0xFFFFFFFF"},
        {"the largest numbers, cut to the record",
         {UINT64_MAX, UINT64_MAX, UINT64_MAX, Op::Write, 0xFFFFFFFF, 0xFFFFFFFF, -1},
         "18446744073709551615 W 0xFFFFFFFF 0xFFFFFFFF 18446744073709551615 18446744073709551615 "
         "0xFFFFFFFF"},
    };
    for (const RecordCase &c : cases) {
        char record[RECORD_BYTES];
        FormatRecord(c.access, record);
        // The last byte is reserved for the newline, so text is cut to RECORD_BYTES - 1 characters
        // and shorter text is padded with spaces. Each record thus has the same size whatever its
        // numbers are.
        const std::string text = std::string(c.text).substr(0, RECORD_BYTES - 1);
        const std::string expected = text + std::string(RECORD_BYTES - 1 - text.size(), ' ') + '\n';
        // The explicit length compares the whole buffer and does not rely on a terminator, since
        // the newline takes the last byte.
        EXPECT_EQ(std::string(record, RECORD_BYTES), expected) << c.name;
    }
}

// A null sdk marks a case that must fail. Then only the fault text is compared, and traceFile and
// limit are ignored.
struct SettingsCase {
    const char *name;
    const char *file;   // null: no settings file
    const char *envSdk; // null: not set
    const char *envLimit;
    const char *sdk; // expected, or null for a fault
    const char *traceFile;
    uint32_t limit;
    const char *fault; // a piece of the fault's text
};

#if defined(_WIN32)
// These are macros, not constants, so that the cases can join them to neighbouring string
// literals. Each platform needs its own form of a full path, because a relative one is refused.
#define FULL "C:\\sdk\\UlvexSDK.dll"
#define OTHER "D:\\x\\UlvexSDK.dll"
#define FOLDER "C:\\app\\"
#else
#define FULL "/sdk/libUlvexSDK.so"
#define OTHER "/x/libUlvexSDK.so"
#define FOLDER "/app/"
#endif

TEST(ProxySettingsTest, TakesTheEnvironmentOverTheFileOverTheDefaults) {
    const SettingsCase cases[] = {
        {"the defaults", nullptr, nullptr, nullptr, FULL, FOLDER "kov-trace.txt", 64, nullptr},
        {"the file", "# bench\r\n\n sdk = " OTHER "\nfile = t.txt\nlimit_mib=8\n", nullptr, nullptr,
         OTHER, FOLDER "t.txt", 8, nullptr},
        {"the environment first", "sdk = " OTHER "\nlimit_mib = 8", FULL, "16", FULL,
         FOLDER "kov-trace.txt", 16, nullptr},
        {"a relative SDK path", "sdk = UlvexSDK.dll", nullptr, nullptr, nullptr, nullptr, 0,
         "\"UlvexSDK.dll\" (from kov-trace.cfg) is not a full path"},
        {"an unknown setting", "\nsdk_path = x", nullptr, nullptr, nullptr, nullptr, 0,
         "kov-trace.cfg:2: unknown setting \"sdk_path\""},
        {"a line without =", "sdk", nullptr, nullptr, nullptr, nullptr, 0,
         "kov-trace.cfg:1: not a \"key = value\" line"},
        {"a limit out of range", "limit_mib = 513", nullptr, nullptr, nullptr, nullptr, 0,
         "kov-trace.cfg:1: the trace file's limit must be 1 to 512 MiB"},
        {"a limit that is no number", nullptr, nullptr, "8M", nullptr, nullptr, 0,
         "KOV_TRACE_LIMIT: the trace file's limit"},
    };
    for (const SettingsCase &c : cases) {
        Settings settings;
        Message error;
        const bool ok =
            ResolveSettings(FOLDER, FULL, c.file, c.file != nullptr ? std::strlen(c.file) : 0,
                            c.envSdk, nullptr, c.envLimit, settings, error);
        if (c.sdk == nullptr) {
            EXPECT_FALSE(ok) << c.name;
            // A search for a piece of the text lets a case name just the part that matters,
            // without the rest of the message.
            EXPECT_NE(std::string(error.CStr()).find(c.fault), std::string::npos)
                << c.name << ": " << error.CStr();
            continue;
        }
        ASSERT_TRUE(ok) << c.name << ": " << error.CStr();
        EXPECT_STREQ(settings.sdk.CStr(), c.sdk) << c.name;
        EXPECT_STREQ(settings.file.CStr(), c.traceFile) << c.name;
        EXPECT_EQ(settings.limitMib, c.limit) << c.name;
    }
}

} // namespace
} // namespace kov::trace_proxy
