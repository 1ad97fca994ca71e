#include "sim/held_write_signals.hpp"

#include <ctime>

namespace bin2load {

namespace {

constexpr int held_signals[] = {SIGPIPE, SIGXFSZ};

}  // namespace

// sigprocmask, not pthread_sigmask: the same on Linux for the calling
// thread, and in every glibc's libc.so, where pthread_sigmask has a symbol
// version of 2.32 that older systems lack.
HeldWriteSignals::HeldWriteSignals()
{
    sigset_t held;
    sigset_t pending;
    sigemptyset(&held);
    sigemptyset(&taken_back_);
    sigpending(&pending);
    for (int signal_number : held_signals) {
        sigaddset(&held, signal_number);
        // One already pending is someone else's, and stays.
        if (sigismember(&pending, signal_number) == 0) {
            sigaddset(&taken_back_, signal_number);
        }
    }
    sigprocmask(SIG_BLOCK, &held, &previous_mask_);
}

HeldWriteSignals::~HeldWriteSignals()
{
    sigset_t pending;
    sigpending(&pending);
    for (int signal_number : held_signals) {
        if (sigismember(&taken_back_, signal_number) == 1 &&
            sigismember(&pending, signal_number) == 1) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal_number);
            const timespec no_wait{};
            sigtimedwait(&one, nullptr, &no_wait);
        }
    }
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace bin2load
