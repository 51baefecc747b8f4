// The controller's modules are one per machine, whoever runs kovctl: a lock
// file that the kovctl holding them keeps locked (an owner for its life, a
// kovctl of its own for its run) with who it is written in it. Only our own
// tools take it; other programs on the controller stay outside it.
#pragma once

#include <string>

namespace kovctl::owner {

struct MachineHolder {
    bool owner = false;    // an owner (else a kovctl of its own)
    std::string name;      // the owner's name
    unsigned long uid = 0; // Linux only
    long pid = 0;
    bool ours = false; // runs as this process's user
};

// Where the lock lies: $KOVCTL_BACKPLANE_LOCK, else on Linux
// /run/lock/kovctl-backplane.lock (/tmp where there is no /run/lock), on
// Windows kovctl-backplane.lock in the folder of all users' application
// data (%ProgramData%, on XP %ALLUSERSPROFILE%\Application Data).
std::string MachineLockPath();

enum class Hold { TAKEN, HELD, FAILED };
// Takes the lock without waiting, as an owner of name (empty: a kovctl of
// its own); HELD with the holder read, FAILED with why in error. The lock
// lasts until the process ends.
Hold TakeMachineLock(const std::string &ownerName, MachineHolder &holder, std::string &error);

std::string DescribeHolder(const MachineHolder &holder);

// The holder's line in the lock file (machine_lock.cpp), as each platform
// writes and reads it: "kovctl" or "owner NAME", then USER_KEY USER pid PID.
std::string HolderLine(const std::string &ownerName, const std::string &userKey,
                       const std::string &user, long pid);
// holder's kind, name and pid from such a line; the user word as written.
std::string ReadHolderLine(const std::string &line, MachineHolder &holder);

} // namespace kovctl::owner
