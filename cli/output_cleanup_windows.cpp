#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/output_cleanup.hpp"
#include "cli/progress.hpp"

namespace bin2load {

namespace {

// Ctrl-C and Ctrl-Break run the handler on a thread of its own, so what it
// reads is atomic. Windows cannot remove an open file: the handler closes the
// output's descriptor first.
std::atomic<const char*> removable_path = nullptr;
std::atomic<int> removable_descriptor = -1;
// Set while the output is being opened: the handler waits for the open to end.
std::atomic<bool> opening = false;
// Set once the handler has begun: the run's thread then leaves it to end the
// process, whatever its writes meet on the closed descriptor.
std::atomic<bool> interrupting = false;
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Ctrl-Break comes as SIGBREAK.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGBREAK};

// Ends the process by the same signal, as the C runtime's default does.
extern "C" void remove_output_and_end(int signal_number)
{
    interrupting = true;
    while (opening.load()) {
        Sleep(1);
    }
    const char* path = removable_path.load();
    if (path != nullptr) {
        _close(removable_descriptor.load());
        _unlink(path);
    }
    wipe_progress();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A regular file, not a link or a folder, that is the file just opened: only
// such a file is this run's to remove.
bool is_removable(const char* path, std::FILE* file)
{
    const DWORD attributes = GetFileAttributesA(path);
    struct _stat64 opened;
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
           _fstat64(_fileno(file), &opened) == 0 && (opened.st_mode & _S_IFREG) != 0;
}

}  // namespace

void prepare_output_cleanup()
{
    for (int signal_number : interrupts) {
        if (std::signal(signal_number, remove_output_and_end) == SIG_IGN) {
            std::signal(signal_number, SIG_IGN);
        }
    }
}

std::FILE* open_watched_output(const char* path)
{
    opening = true;
    std::FILE* file = std::fopen(path, "wb");
    if (file != nullptr && is_removable(path, file)) {
        removable_descriptor = _fileno(file);
        removable_path = path;
    }
    opening = false;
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

void yield_to_interrupt()
{
    while (interrupting.load()) {
        Sleep(INFINITE);
    }
}

void stop_watching_output()
{
    removable_path = nullptr;
}

}  // namespace bin2load
