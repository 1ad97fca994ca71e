#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace bin2load {

// Which file a name reaches, decided from what is open and from the file
// system, never by comparing names: ./x, links, hard links and (on Windows)
// another letter case all reach the same file. One body per platform:
// file_identity_posix.cpp and file_identity_windows.cpp.

// Whether the open file is a folder. Some systems open a folder as a file
// and only its reads fail.
bool is_folder(std::FILE* file);

// The size of the open file when it is a regular file; empty for a pipe, a
// device or a terminal.
std::optional<std::uint64_t> regular_file_size(std::FILE* file);

enum class OutputTarget {
    Elsewhere,    // no file yet, or one that opening the output cannot take from the input
    InputItself,  // the regular file open as the input: opening the output would empty it
    Unknown,      // an existing output whose identity cannot be read
};

// What opening `output_path` for writing would reach, against the open
// input. Reads the output's identity without opening it for writing, so
// that nothing is emptied by asking.
OutputTarget find_output_target(std::FILE* input, const char* output_path);

}  // namespace bin2load
