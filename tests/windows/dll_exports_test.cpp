// Loads each driver DLL as an application does and checks that every export
// of its .def resolves, by name and by ordinal, to one and the same function.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

namespace kov::test {
namespace {

struct Export {
    const char *name;
    WORD ordinal;
};

struct DriverDll {
    const char *file;
    std::vector<Export> exports;
};

// Generated from the drivers' .def files.
const std::vector<DriverDll> DRIVER_DLLS = {
#include "driver_exports.inc"
};

uintptr_t Address(FARPROC function) {
    return reinterpret_cast<uintptr_t>(function);
}

class DllExportsTest : public ::testing::TestWithParam<DriverDll> {};

TEST_P(DllExportsTest, EachExportIsOneFunctionByNameAndByOrdinal) {
    const DriverDll &dll = GetParam();
    HMODULE module = LoadLibraryA(dll.file);
    ASSERT_NE(module, nullptr) << dll.file << ": error " << GetLastError();
    WORD highest = 0;
    for (const Export &e : dll.exports) {
        SCOPED_TRACE(e.name);
        const FARPROC byName = GetProcAddress(module, e.name);
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(Address(byName), Address(GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal))));
        highest = std::max(highest, e.ordinal);
    }
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(highest + 1)), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_P(DllExportsTest, LoadingBindsTheSdkAndUnloadingReleasesIt) {
    // This program imports no UlvexSDK.dll itself: only the driver brings it in.
    ASSERT_EQ(GetModuleHandleA("UlvexSDK.dll"), nullptr);
    HMODULE module = LoadLibraryA(GetParam().file);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetModuleHandleA("UlvexSDK.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("UlvexSDK.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA(GetParam().file), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DllExportsTest, ::testing::ValuesIn(DRIVER_DLLS),
                         [](const ::testing::TestParamInfo<DriverDll> &param) {
                             std::string name = param.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace kov::test
