#pragma once

#include <cstdio>

namespace bin2load {

// A load file cut short looks complete to everything downstream, so an output
// that a run fails to finish, or that a signal ends (Ctrl-C, SIGTERM, a
// hangup, a CPU-time limit), is removed. Only a regular file named directly
// is removed: devices, pipes and anything reached through a symbolic link
// are left as they are. One body per platform: output_cleanup_posix.cpp and
// output_cleanup_windows.cpp.

// Once, before any file is opened: the signals that end a run will remove a
// watched output, except those that the run started with ignored (nohup's
// hangup, a background job's Ctrl-C), which stay ignored; a file-size limit
// makes a write fail like a full disk instead of ending the run.
void prepare_output_cleanup();

// Opens the output as std::fopen(path, "wb") does and watches it: from the
// moment it exists, a signal that ends the run removes it. `path` must
// outlive the run.
std::FILE* open_watched_output(const char* path);

// Removes the watched output, already closed, after a failure.
void remove_watched_output();

// The output is complete: a signal from now on leaves it in place.
void stop_watching_output();

// Once the output is closed, before the run settles what it ends with. Where
// a signal's handler runs on a thread of its own (Windows) and has begun,
// waits for it to end the process: a write that failed because the handler
// closed the output is the interrupt's doing, not a failure to report. Where
// handlers run on the interrupted thread (POSIX), nothing is left to wait for.
void yield_to_interrupt();

}  // namespace bin2load
