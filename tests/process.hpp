#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct Finished {
    int status;  // the exit status; -1 when the program did not exit on its own
    std::string out;
    std::string err;
};

// Runs the real program named in argument 0 of `arguments` (load2bin, or
// else bin2load) and waits for it. With `input`, standard input is a pipe fed in pieces of `piece`
// bytes; otherwise it is the null device. On a cross target the program runs
// through the same emulator as the tests, keeping the name given as argument 0.
Finished run_program(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input = std::nullopt,
                     std::size_t piece = 4093);

// Whether run_program can feed standard input through a pipe that the
// program opens by name (/dev/stdin).
bool can_pipe_input_by_name();

}  // namespace test_support
