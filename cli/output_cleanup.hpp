#pragma once

#include <cstdio>

namespace bin2load {

// A load file cut short looks complete to everything downstream, so an output
// that a run fails to finish, or that is interrupted by SIGINT, SIGTERM or
// SIGHUP, is removed. Only a regular file named directly is removed: devices,
// pipes and anything reached through a symbolic link are left as they are.

// Watches the output just opened as `file` at `path` (which must outlive the
// run), and from now on removes it if a signal ends the run.
void watch_output(const char* path, std::FILE* file);

// Removes the watched output, already closed, after a failure.
void remove_watched_output();

// The output is complete: a signal from now on leaves it in place.
void stop_watching_output();

}  // namespace bin2load
