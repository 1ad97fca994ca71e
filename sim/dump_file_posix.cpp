/*
 * True only when the open stream and `path`, not followed if a link, are one regular file: same
 * device and same inode.
 */
#include "sim/dump_file.hpp"

#include <sys/stat.h>

namespace bin2load {

bool removable(std::FILE* file, const char* path)
{
    struct stat opened {};
    struct stat named {};
    return fstat(fileno(file), &opened) == 0 && S_ISREG(opened.st_mode) &&
           lstat(path, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

}  // namespace bin2load
