#pragma once

#include <cstdint>
#include <cstdio>

namespace bin2load {

// A status line on standard error while a long run goes on, for a person
// watching a terminal: nothing for the first second, then the bytes read
// (of how many, and the share, when the input is a regular file), the rate
// and the time left, redrawn a few times a second. Only when standard error
// is a terminal: scripts, make, pipes and logs see exactly the one message.

// Once, when the input is open: whether a line may be shown, the start time
// and the input's size.
void start_progress(const char* program, std::FILE* input);

// When what is read is not the whole file (a firmware file's bytes, not its
// headers or hex digits): how many bytes to count up to.
void set_progress_total(std::uint64_t total);

// After every read of the input (a ReadProgress): one clock read, and a
// redraw when the time has come.
void show_progress(std::uint64_t bytes_read);

// Before the run's one message, or from a signal handler that ends the run
// (it is async-signal-safe): wipes the line, if one was drawn, so that the
// message stands on a line of its own as it always has, or the terminal is
// left at the start of an empty line.
void wipe_progress();

}  // namespace bin2load
