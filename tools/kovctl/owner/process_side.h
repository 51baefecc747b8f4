// What the owner and its clients need of the process they run in, as the
// platform has it (process_posix.cpp, process_windows.cpp): its id, the
// time, its standard streams, and the start of an owner detached from the
// client's terminal.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "endpoint.h"

namespace kovctl::owner {

unsigned long ProcessId();
std::string UtcTime(std::time_t when);

// -- the client's side ------------------------------------------------------

// Whether standard input is closed (not merely empty).
bool StdinClosed();
// What one read of standard input gives (a line typed at a terminal):
// its size, 0 at the end, below 0 on a failure; again set when it is to be
// tried again (a signal came).
long ReadInput(char *buffer, std::size_t size, bool &again);
// Starts kovctl with words (after the program's name; the starter's token
// follows them, then --json where json) as an owner detached from this
// terminal, and waits until it listens: EXIT_OK, or the exit code of an
// owner that could not start (it has said why on this standard error).
int StartOwnerProcess(const std::vector<std::string> &words, bool json, StartLock &lock);

// -- the owner's side -------------------------------------------------------

// Takes over the channel to the client that started this owner, which
// token names (the word StartOwnerProcess put on the command line); false
// when it names none (kovctl --run-owner typed by hand).
bool TakeStarter(const std::string &token);
// Prepares for the ends the system may ask for (signals on Linux), which
// the listener's wait then reports; false, and why in error.
bool CatchEndSignals(std::string &error);
// Tells the client that started this owner that it listens; what the owner
// writes after this reaches that client no more.
void TellStarter();

// Standard input closed for a command, and back.
int HideStdin();
void RestoreStdin(int saved);

// What this process writes on standard error (the simulator's messages),
// kept aside for the command that caused it; standard output goes nowhere.
class ErrorCapture {
  public:
    ErrorCapture() = default;
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;
    ~ErrorCapture();
    bool Open(const Endpoint &endpoint, std::string &error);
    // From now on standard error goes into it.
    void Install();
    // What was written since the last take.
    std::string Take();

  private:
    int fd_ = -1;
};

// The owner's log, appended to; emptied at the start when it has grown
// beyond limitBytes.
class LogFile {
  public:
    LogFile() = default;
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;
    ~LogFile();
    bool Open(const std::string &path, long long limitBytes, std::string &error);
    void Write(const std::string &text);

  private:
    int fd_ = -1;
};

} // namespace kovctl::owner
