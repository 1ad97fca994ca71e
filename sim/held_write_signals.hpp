#pragma once

#include <signal.h>

namespace bin2load {

// While one lives, a write of this thread to a pipe with no reader, or past
// the file-size limit, fails with EPIPE or EFBIG instead of ending the
// simulation by SIGPIPE or SIGXFSZ: the signals are blocked, and those that
// the writes raised are taken back before the thread's mask is restored.
// The process's dispositions are never touched: a library inside a
// simulator must leave them to the simulator.
class HeldWriteSignals {
public:
    HeldWriteSignals();
    ~HeldWriteSignals();
    HeldWriteSignals(const HeldWriteSignals&) = delete;
    HeldWriteSignals& operator=(const HeldWriteSignals&) = delete;

private:
    sigset_t taken_back_{};  // the held signals that were not pending before
    sigset_t previous_mask_{};
};

}  // namespace bin2load
