#pragma once

// What the fuzzers share: a failed check aborts, which libFuzzer reports
// with the input; and a conversion from bytes in memory to an output of the
// kind the programs really write to.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "loadfile/output_buffer.hpp"

namespace fuzzing {

inline void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A file that can seek, so that long runs of zeros become holes as in a real
// run, or a pipe, which cannot, so that they are written out. A memory
// stream will not do for the first: glibc's drops what was written between
// two seeks past its end.
enum class Output { SeekableFile, Pipe };

// Everything written to the read end of a pipe until it is closed.
inline std::string drain(int descriptor)
{
    std::string bytes;
    char piece[65536];
    ssize_t got = 0;
    while ((got = read(descriptor, piece, sizeof piece)) > 0) {
        bytes.append(piece, static_cast<std::size_t>(got));
    }
    check(got == 0);
    close(descriptor);
    return bytes;
}

// Everything in the file under `descriptor`, holes read as zeros.
inline std::string contents(int descriptor)
{
    struct stat status {};
    check(fstat(descriptor, &status) == 0);
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        check(got > 0);
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Runs `convert(input_file, output)` with `input` as the file read and an
// OutputBuffer over `kind` of output, and returns what it wrote, flushed.
template <typename Convert>
std::string through_memory(std::string_view input, Convert convert,
                           Output kind = Output::SeekableFile)
{
    std::FILE* input_file = input.empty()
                                ? std::fopen("/dev/null", "rb")
                                : fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    check(input_file != nullptr);

    std::string written;
    std::thread reader;
    std::FILE* output_file = nullptr;
    if (kind == Output::Pipe) {
        int ends[2];
        check(pipe(ends) == 0);
        reader = std::thread([&written, read_end = ends[0]] { written = drain(read_end); });
        output_file = fdopen(ends[1], "wb");
    } else {
        const int descriptor = memfd_create("fuzz_output", 0);
        check(descriptor >= 0);
        output_file = fdopen(descriptor, "w+b");
    }
    check(output_file != nullptr);
    {
        bin2load::OutputBuffer output(output_file);
        convert(input_file, output);
        check(output.flush());
    }
    if (kind == Output::SeekableFile) {
        written = contents(fileno(output_file));
    }
    check(std::fclose(output_file) == 0);
    if (reader.joinable()) {
        reader.join();
    }
    std::fclose(input_file);
    return written;
}

}  // namespace fuzzing
