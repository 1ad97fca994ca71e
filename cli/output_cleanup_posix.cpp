#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "cli/output_cleanup.hpp"
#include "cli/progress.hpp"

namespace bin2load {

namespace {

// Read by the signal handler at any moment.
std::atomic<const char*> removable_path = nullptr;
static_assert(std::atomic<const char*>::is_always_lock_free);

// Hangup covers a closed terminal, CPU-time a batch system's limit.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};

// Async-signal-safe calls only. Ends the process by the same signal, so that
// a shell sees 128 + its number (130 for Ctrl-C): the signal, raised again
// with its default action, is delivered once the handler returns.
extern "C" void remove_output_and_end(int signal_number)
{
    const char* path = removable_path.load();
    if (path != nullptr) {
        unlink(path);
    }
    wipe_progress();
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : interrupts) {
        sigaddset(&set, signal_number);
    }
    return set;
}

// A regular file, reached by its own name and not through a link, that is
// the file just opened: only such a file is this run's to remove.
bool is_removable(const char* path, std::FILE* file)
{
    struct stat named;
    struct stat opened;
    return lstat(path, &named) == 0 && fstat(fileno(file), &opened) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

void prepare_output_cleanup()
{
    struct sigaction cleanup = {};
    cleanup.sa_handler = remove_output_and_end;
    cleanup.sa_mask = interrupt_set();  // one cleanup at a time
    for (int signal_number : interrupts) {
        struct sigaction at_start;
        if (sigaction(signal_number, nullptr, &at_start) == 0 && at_start.sa_handler != SIG_IGN) {
            sigaction(signal_number, &cleanup, nullptr);
        }
    }
    // With the limit's signal ignored, a write past it fails with EFBIG.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

std::FILE* open_watched_output(const char* path)
{
    // A signal that arrives while the file is being made waits until the
    // handler knows it, and then removes it.
    const sigset_t held = interrupt_set();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &held, &previous);
    std::FILE* file = std::fopen(path, "wb");
    if (file != nullptr && is_removable(path, file)) {
        removable_path = path;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return file;
}

void remove_watched_output()
{
    // Removed before it is forgotten, so that a signal meanwhile removes it too.
    const char* path = removable_path.load();
    if (path != nullptr) {
        std::remove(path);
    }
    removable_path = nullptr;
}

void yield_to_interrupt() {}

void stop_watching_output()
{
    removable_path = nullptr;
}

}  // namespace bin2load
