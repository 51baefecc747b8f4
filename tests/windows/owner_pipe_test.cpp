// The named pipe a session's owner will listen on under Windows: its
// security descriptor, as the system holds it once the pipe is made. Wine
// keeps a pipe's descriptor without enforcing it, so another user's refusal
// cannot be seen here; that the descriptor read back is the one set can.
#include <gtest/gtest.h>

#include "pipe_security_windows.h"

namespace {

using kovctl::owner::CreateOwnerPipe;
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

TEST(OwnerPipe, NamedByTheUserAndTheSession) {
    const std::string name = OwnerPipeName("S-1-5-21-1-2-3-1000", "/bench/day.state");
    EXPECT_EQ(name.rfind("\\\\.\\pipe\\kovctl-", 0), 0U);
    EXPECT_EQ(name.size(), std::string{"\\\\.\\pipe\\kovctl-"}.size() + 16);
    EXPECT_EQ(name, OwnerPipeName("S-1-5-21-1-2-3-1000", "/bench/day.state"));
    EXPECT_NE(name, OwnerPipeName("S-1-5-21-1-2-3-1001", "/bench/day.state"));
    EXPECT_NE(name, OwnerPipeName("S-1-5-21-1-2-3-1000", "/bench/other.state"));
}

} // namespace
