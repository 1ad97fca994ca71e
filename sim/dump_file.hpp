#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace bin2load {

// The file a dump writes. A regular file is never written over: the dump
// goes into a new file beside it, in the same folder, which takes its name
// only when complete, so that a failure leaves the previous file as it was
// and removes nothing but the new file. A symbolic link is followed and its
// target replaced so, the link staying; a name not yet taken is a regular
// file to be. Anything else (a device, a FIFO, a terminal) is written in
// place and never removed, and so is a stream of the process named through
// /proc (/dev/stdout, /dev/fd/N, /proc/self/fd/N) whatever it is: a
// regular file there, a simulation's log, is written on at its end.
struct DumpFile {
    std::FILE* file = nullptr;
    std::string target;       // the path the new file takes, links followed
    int folder = -1;          // the target's folder, where both names are
    std::string target_name;  // in the folder
    std::string new_name;     // in the folder; empty when written in place
    dev_t device = 0;         // the new file's identity: only that file is ever removed
    ino_t inode = 0;
};

// Opens the file to dump into at `path`. Returns why it cannot, having left
// nothing behind.
std::optional<std::string> open_dump(const char* path, DumpFile& dump);

// Ends the dump. `write_error` is the errno of its first failed write, or 0.
// A whole new file reaches the disk and takes the target's name; on any
// failure it is removed. A target that may be written but not replaced
// (another user's file in a sticky folder, a mount point) takes the whole
// dump in place; if that fails too, the new file is kept and the message
// names it. Returns the reason of a failure.
std::optional<std::string> close_dump(DumpFile& dump, int write_error);

}  // namespace bin2load
