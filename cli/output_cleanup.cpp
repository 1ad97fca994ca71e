#include "cli/output_cleanup.hpp"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bin2load {

namespace {

// Read by the signal handler, so plain data it can read at any moment.
const char* volatile removable_path = nullptr;
#ifdef _WIN32
volatile int removable_descriptor = -1;
#endif

#ifdef _WIN32
// Windows runs this on a thread of its own and cannot remove an open file,
// so the output's descriptor is closed first; Ctrl-Break comes as SIGBREAK.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
#endif

// Async-signal-safe calls only. Ends the process by the same signal, so that
// a shell sees 128 + its number (130 for Ctrl-C).
extern "C" void remove_output_and_end(int signal_number)
{
    const char* path = removable_path;
    if (path != nullptr) {
#ifdef _WIN32
        _close(removable_descriptor);
        _unlink(path);
#else
        unlink(path);
#endif
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A regular file, reached by its own name and not through a link, that is
// the file just opened: only such a file is this run's to remove.
bool is_removable(const char* path, std::FILE* file)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path);
    struct _stat64 opened;
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
           _fstat64(_fileno(file), &opened) == 0 && (opened.st_mode & _S_IFREG) != 0;
#else
    struct stat named;
    struct stat opened;
    return lstat(path, &named) == 0 && fstat(fileno(file), &opened) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
#endif
}

}  // namespace

void watch_output(const char* path, std::FILE* file)
{
    if (!is_removable(path, file)) {
        return;
    }
#ifdef _WIN32
    removable_descriptor = _fileno(file);
#endif
    removable_path = path;
    for (int signal_number : interrupts) {
        std::signal(signal_number, remove_output_and_end);
    }
}

void remove_watched_output()
{
    const char* path = removable_path;
    stop_watching_output();
    if (path != nullptr) {
        std::remove(path);
    }
}

void stop_watching_output()
{
    removable_path = nullptr;
}

}  // namespace bin2load
