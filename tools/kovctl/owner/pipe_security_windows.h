// The owner's named pipe on Windows: a name of the user's own, and a
// security descriptor that admits only that user, and no network logon
// (XP has no PIPE_REJECT_REMOTE_CLIENTS). Wine keeps a pipe's descriptor but
// does not enforce it, so what can be checked there is that the descriptor
// read back from a pipe is the one set.
#pragma once

#include <windows.h>

#include <string>

namespace kovctl::owner {

// The user this process runs as, as a SID string (S-1-5-21-...); empty when
// the system does not say.
std::string UserSid();
// The descriptor every owner's pipe carries, in SDDL.
std::string OwnerPipeSecurity(const std::string &userSid);
// \\.\pipe\kovctl-HASH: the user's SID and key hashed together.
std::string OwnerPipeName(const std::string &userSid, const std::string &key);
// A new instance of the pipe with that descriptor (first: no other instance
// may exist yet, so that nobody squats the name); INVALID_HANDLE_VALUE and
// why in error.
HANDLE CreateOwnerPipe(const std::string &name, const std::string &security, bool first,
                       std::string &error);
// The pipe's descriptor as the system holds it, in SDDL (its DACL).
std::string SecurityOf(HANDLE pipe);
// The SID of the pipe's owner as the system holds it; empty when it does
// not say.
std::string OwnerOf(HANDLE pipe);

} // namespace kovctl::owner
