// The lock file's holder line and its description, shared by both
// platforms' locks (machine_lock_posix.cpp, machine_lock_windows.cpp).
#include <sstream>

#include "machine_lock.h"

namespace kovctl::owner {

std::string HolderLine(const std::string &ownerName, const std::string &userKey,
                       const std::string &user, long pid) {
    // An owner "bench" under uid 1000 with pid 42 gives "owner bench uid 1000 pid 42"; with no
    // owner name the line starts "kovctl uid 1000".
    return (ownerName.empty() ? std::string{"kovctl"} : "owner " + ownerName) + " " + userKey +
           " " + user + " pid " + std::to_string(pid) + "\n";
}

std::string ReadHolderLine(const std::string &line, MachineHolder &holder) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    // The first word decides whether a name follows, so it has to be judged before the rest is
    // read.
    holder.owner = kind == "owner";
    if (holder.owner) {
        words >> holder.name;
    }
    std::string word;
    std::string user;
    // word takes the user key and then the literal "pid", both dropped. On an empty line the reads
    // fail, user comes back empty and holder.pid keeps its earlier value.
    words >> word >> user >> word >> holder.pid;
    return user;
}

std::string DescribeHolder(const MachineHolder &holder) {
    std::string text = "process " + std::to_string(holder.pid);
    if (holder.owner) {
        text += " (kovctl --owner " + holder.name + ")";
    } else {
        text += " (kovctl)";
    }
    // Only the POSIX lock fills uid; Windows compares SIDs and keeps none in the holder.
    if (!holder.ours) {
#if defined(_WIN32)
        text += " of another user";
#else
        text += " of uid " + std::to_string(holder.uid);
#endif
    }
    return text;
}

} // namespace kovctl::owner
