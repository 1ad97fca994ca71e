#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <iterator>

#include "sim/interrupted_dump.hpp"

namespace bin2load {

namespace {

// Read by the signal handler at any moment.
std::atomic<int> watched_folder = -1;
std::atomic<const char*> watched_name = nullptr;
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};
bool taken[std::size(interrupts)] = {};

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : interrupts) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// Async-signal-safe calls only. The signal, raised again with its default
// action, is delivered once the handler returns, and ends the process so
// that its parent sees that signal.
extern "C" void remove_new_file_and_end(int signal_number)
{
    if (const char* name = watched_name.load()) {
        unlinkat(watched_folder.load(), name, 0);
    }
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

}  // namespace

void hold_interrupts(sigset_t& previous_mask)
{
    const sigset_t held = interrupt_set();
    sigprocmask(SIG_BLOCK, &held, &previous_mask);
}

void release_interrupts(const sigset_t& previous_mask)
{
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void watch_new_file(int folder, const char* name)
{
    watched_folder = folder;
    watched_name = name;
    struct sigaction removal = {};
    removal.sa_handler = remove_new_file_and_end;
    removal.sa_mask = interrupt_set();  // one removal at a time
    for (std::size_t k = 0; k < std::size(interrupts); ++k) {
        struct sigaction current = {};
        taken[k] = sigaction(interrupts[k], nullptr, &current) == 0 &&
                   (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL &&
                   sigaction(interrupts[k], &removal, nullptr) == 0;
    }
}

void stop_watching_new_file()
{
    watched_name = nullptr;
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    for (std::size_t k = 0; k < std::size(interrupts); ++k) {
        if (taken[k]) {
            sigaction(interrupts[k], &default_action, nullptr);
            taken[k] = false;
        }
    }
}

}  // namespace bin2load
