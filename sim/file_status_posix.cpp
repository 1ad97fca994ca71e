/*
 * Each status call goes to its C library counterpart (stat, lstat, fstat, or fstatat without
 * following a link) and is true when that returns 0, with errno left as it set it.
 */
#include "sim/file_status.hpp"

#include <fcntl.h>

namespace bin2load {

bool status_of_path(const char* path, struct stat& status)
{
    return stat(path, &status) == 0;
}

bool status_of_link(const char* path, struct stat& status)
{
    return lstat(path, &status) == 0;
}

bool status_of_descriptor(int descriptor, struct stat& status)
{
    return fstat(descriptor, &status) == 0;
}

bool status_in_folder(int folder, const char* name, struct stat& status)
{
    return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace bin2load
