#pragma once

#include <cstdio>

namespace bin2load {

// Whether the dump open as `file` may be removed by its `path` after a
// failed write: a regular file that the path names directly. A device
// (/dev/full) or the target of a link is never removed. One body for 64-bit
// Linux, which asks the kernel itself, one for other systems.
bool removable(std::FILE* file, const char* path);

}  // namespace bin2load
