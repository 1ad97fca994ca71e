#include "sim/file_status.hpp"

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

}  // namespace bin2load
