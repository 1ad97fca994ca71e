#pragma once

#include <cstddef>

namespace bin2load {

// Standard error as a terminal, for the progress line. One body per
// platform: terminal_posix.cpp and terminal_windows.cpp.

// Whether standard error is a terminal (a console on Windows), not a file,
// a pipe or a device.
bool standard_error_is_terminal();

// Writes `text` to standard error at once, past any buffer;
// async-signal-safe.
void write_to_standard_error(const char* text, std::size_t length);

}  // namespace bin2load
