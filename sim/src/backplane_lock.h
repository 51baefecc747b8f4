// The one lock around the simulated backplane. Every C entry point (the SDK's
// port entries and the control API) holds it for its whole call, so each
// entry runs whole against the slots, the trace, the waveform and the files,
// whichever thread calls. Nothing inside the simulator takes it again: it is
// not recursive.
#pragma once

namespace ulvex::sim {

class BackplaneGuard {
  public:
    BackplaneGuard() { Lock(); }
    ~BackplaneGuard() { Unlock(); }
    BackplaneGuard(const BackplaneGuard &) = delete;
    BackplaneGuard &operator=(const BackplaneGuard &) = delete;
    BackplaneGuard(BackplaneGuard &&) = delete;
    BackplaneGuard &operator=(BackplaneGuard &&) = delete;

  private:
    static void Lock();
    static void Unlock();
};

} // namespace ulvex::sim
