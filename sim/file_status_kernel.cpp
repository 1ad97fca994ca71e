#include "sim/file_status.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Straight to the kernel, whose status is glibc's on 64-bit Linux: glibc
// 2.33 and later give the stat calls symbols of their own, which the glibc
// of older systems, RHEL 8's among them, would refuse to load the loaders for.

namespace bin2load {

bool status_of_path(const char* path, struct stat& status)
{
    return syscall(SYS_newfstatat, AT_FDCWD, path, &status, 0) == 0;
}

bool status_of_link(const char* path, struct stat& status)
{
    return syscall(SYS_newfstatat, AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool status_of_descriptor(int descriptor, struct stat& status)
{
    return syscall(SYS_fstat, descriptor, &status) == 0;
}

bool status_in_folder(int folder, const char* name, struct stat& status)
{
    return syscall(SYS_newfstatat, folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace bin2load
