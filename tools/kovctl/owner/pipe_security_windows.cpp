/*
 * Works out who the user is, turns that into a pipe's name and access rule, creates pipe instances
 * with them, and reads the rule and owner back from a handle. The SID string UserSid returns is
 * the form that OwnerPipeSecurity and OwnerPipeName build on, and CreateOwnerPipe takes text like
 * theirs. Functions that query the system answer failure with an empty string; CreateOwnerPipe
 * returns INVALID_HANDLE_VALUE and fills error.
 */
#include "pipe_security_windows.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "endpoint.h"

namespace kovctl::owner {

namespace {

constexpr DWORD PIPE_BUFFER_BYTES = 65536;

// Reads the thread's last error, so call it before any cleanup that could overwrite the code.
std::string LastError(const char *what) {
    return std::string{what} + " failed (Windows error " + std::to_string(GetLastError()) + ")";
}

} // namespace

std::string UserSid() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
        return {};
    }
    // The first query has no buffer and serves only to learn the size, since a SID varies in
    // length. If size stays 0, the second query is skipped and the result is empty.
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::string sid;
    char *text = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0 &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text) !=
            0) {
        sid = text;
        (void)LocalFree(text);
    }
    (void)CloseHandle(token);
    return sid;
}

std::string OwnerPipeSecurity(const std::string &userSid) {
    // Protected (no inherited entries): network logons denied first, then
    // everything for the user alone.
    return "D:P(D;;FA;;;NU)(A;;FA;;;" + userSid + ")";
}

std::string OwnerPipeName(const std::string &userSid, const std::string &key) {
    // A SID holds no "|", so two different pairs of SID and key never join into the same text
    // before hashing.
    return "\\\\.\\pipe\\kovctl-" + HashName(userSid + "|" + key);
}

HANDLE CreateOwnerPipe(const std::string &name, const std::string &security, bool first,
                       std::string &error) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(security.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr) == 0) {
        error = LastError("making the pipe's security descriptor");
        return INVALID_HANDLE_VALUE;
    }
    // FALSE keeps child processes from inheriting the handle. The descriptor is only pointed to
    // here, so it must outlive the CreateNamedPipeA call.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Overlapped mode means that connects, reads and writes on this handle need an OVERLAPPED
    // structure.
    const DWORD mode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE pipe = CreateNamedPipeA(
        name.c_str(), mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
        PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER_BYTES, PIPE_BUFFER_BYTES, 0, &attributes);
    // The error text is made before LocalFree, while the last error is still the pipe's.
    if (pipe == INVALID_HANDLE_VALUE) {
        error = LastError(("making the pipe " + name).c_str());
    }
    (void)LocalFree(descriptor);
    return pipe;
}

std::string SecurityOf(HANDLE pipe) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    char *text = nullptr;
    std::string sddl;
    // Only the DACL is put into text; the owner has to be asked for through OwnerOf.
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
        sddl = text;
        (void)LocalFree(text);
    }
    (void)LocalFree(descriptor);
    return sddl;
}

std::string OwnerOf(HANDLE pipe) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    char *text = nullptr;
    std::string sid;
    // owner points into descriptor, so it is converted before the descriptor is freed and is not
    // freed itself.
    if (owner != nullptr && ConvertSidToStringSidA(owner, &text) != 0) {
        sid = text;
        (void)LocalFree(text);
    }
    (void)LocalFree(descriptor);
    return sid;
}

} // namespace kovctl::owner
