/*
 * Answers file questions on POSIX with stat and fstat: whether an open file is a folder, its size
 * when regular, and whether an output name reaches the open input, judged by matching device and
 * inode numbers.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "cli/file_identity.hpp"

namespace bin2load {

bool is_folder(std::FILE* file)
{
    struct stat opened;
    return fstat(fileno(file), &opened) == 0 && S_ISDIR(opened.st_mode);
}

std::optional<std::uint64_t> regular_file_size(std::FILE* file)
{
    struct stat opened;
    if (fstat(fileno(file), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(opened.st_size);
}

OutputTarget find_output_target(std::FILE* input, const char* output_path)
{
    struct stat named;
    if (stat(output_path, &named) != 0) {
        // A missing name or path means nothing there could be emptied; any other failure, such as
        // denied permission, leaves the target unknown.
        return errno == ENOENT || errno == ENOTDIR ? OutputTarget::Elsewhere
                                                   : OutputTarget::Unknown;
    }
    // Opening a device, a pipe or a folder for writing empties nothing.
    if (!S_ISREG(named.st_mode)) {
        return OutputTarget::Elsewhere;
    }
    struct stat opened;
    if (fstat(fileno(input), &opened) != 0) {
        return OutputTarget::Unknown;
    }
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
               ? OutputTarget::InputItself
               : OutputTarget::Elsewhere;
}

}  // namespace bin2load
