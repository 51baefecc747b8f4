// The file of a simulated session, held by one process at a time and
// written whole or not at all.
//
// Beside the session file FILE lies FILE.lock: the holder keeps it locked
// for its run (the system drops the lock when the process ends, however it
// ends) and writes its process id and name into it; a normal end empties
// it. A lock file found with a holder in it therefore tells that the last
// run did not end normally. FILE itself is replaced by renaming a complete
// FILE.tmp over it, so it always holds one whole saved state.
#pragma once

#include <memory>
#include <string>

namespace ulvex::sim {

class SessionFile {
  public:
    // How long a second process waits for the holder before it refuses.
    static constexpr int HOLD_WAIT_MS = 3000;

    // Holds path, waiting up to HOLD_WAIT_MS while another process holds it.
    // Null on refusal, with the reason (naming the holder) in error. notice
    // receives a word on the last run if it did not end normally.
    static std::unique_ptr<SessionFile> Hold(const std::string &path, std::string &error,
                                             std::string &notice, int waitMs = HOLD_WAIT_MS);
    SessionFile(const SessionFile &) = delete;
    SessionFile &operator=(const SessionFile &) = delete;
    // Lets go: a normal end, recorded as one.
    ~SessionFile();

    const std::string &Path() const { return path_; }
    // The saved state; exists false (and true returned) when there is none yet.
    bool Read(std::string &text, bool &exists, std::string &error) const;
    // Replaces the saved state with text, whole or not at all. Text the file
    // is known to hold already (read or written by this holder) is not
    // written again: an unchanged session costs no write and no sync.
    bool Write(const std::string &text, std::string &error) const;
    // Lets go as if this process had never held the file: the lock file is
    // as it was found (removed, if this process made it).
    void Abandon();

    struct Lock; // the platform's hold on the lock file

  private:
    SessionFile(std::string path, std::unique_ptr<Lock> lock, std::string before, bool created);

    std::string path_;
    std::unique_ptr<Lock> lock_;
    std::string before_; // the lock file's text when it was taken
    bool created_;       // the lock file was made by this process
    // What the file holds, as far as this holder knows.
    mutable std::string onDisk_;
    mutable bool onDiskKnown_ = false;
};

} // namespace ulvex::sim
