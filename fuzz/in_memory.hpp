#pragma once

// What the fuzzers share: a failed check aborts, which libFuzzer reports
// with the input; and a conversion between two files held in memory.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "loadfile/output_buffer.hpp"

namespace fuzzing {

inline void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Runs `convert(input_file, output)` with `input` as the file read and an
// OutputBuffer over a file in memory, and returns what it wrote, flushed.
template <typename Convert>
std::string through_memory(std::string_view input, Convert convert)
{
    std::FILE* input_file = input.empty()
                                ? std::fopen("/dev/null", "rb")
                                : fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* output_file = open_memstream(&bytes, &length);
    check(input_file != nullptr && output_file != nullptr);
    {
        bin2load::OutputBuffer output(output_file);
        convert(input_file, output);
        check(output.flush());
    }
    check(std::fclose(output_file) == 0);
    std::fclose(input_file);
    std::string written(bytes, length);
    std::free(bytes);
    return written;
}

}  // namespace fuzzing
