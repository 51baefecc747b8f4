// The named pipe a session's owner will listen on under Windows: its
// security descriptor, as the system holds it once the pipe is made. Wine
// keeps a pipe's descriptor without enforcing it, so another user's refusal
// cannot be seen here; that the descriptor read back is the one set can.
#include <gtest/gtest.h>

#include "pipe_security_windows.h"

namespace {

using kovctl::owner::CreateOwnerPipe;
using kovctl::owner::OwnerOf;
using kovctl::owner::OwnerPipeName;
using kovctl::owner::OwnerPipeSecurity;
using kovctl::owner::SecurityOf;
using kovctl::owner::UserSid;

TEST(OwnerPipe, CarriesTheUsersDescriptorAndDeniesNetworkLogons) {
    const std::string sid = UserSid();
    ASSERT_EQ(sid.rfind("S-1-", 0), 0U) << sid;
    const std::string security = OwnerPipeSecurity(sid);
    EXPECT_EQ(security, "D:P(D;;FA;;;NU)(A;;FA;;;" + sid + ")");
    std::string error;
    const std::string name = OwnerPipeName(sid, "/bench/day.state");
    HANDLE pipe = CreateOwnerPipe(name, security, true, error);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << error;
    EXPECT_EQ(SecurityOf(pipe), security);
    (void)CloseHandle(pipe);
}

TEST(OwnerPipe, OwnedByTheUserAsAClientReadsIt) {
    // The owner's pipe names its owner, so that a client can tell a pipe
    // of another user's under the same name.
    const std::string sid = UserSid();
    std::string error;
    const std::string name = OwnerPipeName(sid, "/bench/owned.state");
    HANDLE pipe = CreateOwnerPipe(name, "O:" + sid + OwnerPipeSecurity(sid), true, error);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << error;
    HANDLE client =
        CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(OwnerOf(client), sid);
    (void)CloseHandle(client);
    (void)CloseHandle(pipe);
}

TEST(OwnerPipe, NamedByTheUserAndTheSession) {
    const std::string name = OwnerPipeName("S-1-5-21-1-2-3-1000", "/bench/day.state");
    EXPECT_EQ(name.rfind("\\\\.\\pipe\\kovctl-", 0), 0U);
    EXPECT_EQ(name.size(), std::string{"\\\\.\\pipe\\kovctl-"}.size() + 16);
    EXPECT_EQ(name, OwnerPipeName("S-1-5-21-1-2-3-1000", "/bench/day.state"));
    EXPECT_NE(name, OwnerPipeName("S-1-5-21-1-2-3-1001", "/bench/day.state"));
    EXPECT_NE(name, OwnerPipeName("S-1-5-21-1-2-3-1000", "/bench/other.state"));
}

} // namespace
