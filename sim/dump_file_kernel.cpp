#include "sim/dump_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bin2load {

namespace {

// The status of what `path` names, not following a link, or of the open
// `descriptor` when `path` is null. Straight to the kernel, whose status is
// glibc's on 64-bit Linux: glibc 2.33 and later give the stat calls symbols
// of their own, which the glibc of older systems, RHEL 8's among them, would
// refuse to load the loaders for.
bool status_of(const char* path, int descriptor, struct stat& status)
{
    const long result = path != nullptr
                            ? syscall(SYS_newfstatat, AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW)
                            : syscall(SYS_fstat, descriptor, &status);
    return result == 0;
}

}  // namespace

bool removable(std::FILE* file, const char* path)
{
    struct stat opened {};
    struct stat named {};
    return status_of(nullptr, fileno(file), opened) && S_ISREG(opened.st_mode) &&
           status_of(path, -1, named) && S_ISREG(named.st_mode) && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

}  // namespace bin2load
