#pragma once

#include <sys/stat.h>

namespace bin2load {

// What a path or an open descriptor names, as stat, lstat and fstat tell.
// One body for 64-bit Linux, which asks the kernel itself, one for other
// systems. Each returns false, with errno set, where the status is not known.
bool status_of_path(const char* path, struct stat& status);  // links followed
bool status_of_link(const char* path, struct stat& status);  // a link itself
bool status_of_descriptor(int descriptor, struct stat& status);
bool status_in_folder(int folder, const char* name, struct stat& status);  // a link itself

}  // namespace bin2load
