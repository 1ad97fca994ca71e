#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace bin2load {

enum class LineRead {
    Line,    // a line was read
    End,     // the file ends: no line is left
    Failed,  // a read of the file failed
};

// The lines of a text file, read a block at a time. A line ends at an LF, a
// CR LF or a CR, and is given without it, and only its first
// `longest_line` characters: a line longer than that is still one line, the
// rest of it passed over.
class TextLines {
public:
    TextLines(std::FILE* input, std::size_t longest_line);

    // The next line, and the offset in the file where it starts. It stays
    // valid until the next call.
    LineRead next(std::string_view& line, std::uint64_t& offset);

private:
    bool fill();

    std::FILE* input_;
    std::size_t longest_line_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;        // the next line starts here
    std::size_t end_ = 0;          // the buffer holds this much of the file
    std::uint64_t buffer_at_ = 0;  // where in the file the buffer starts
    bool at_end_ = false;          // the file has no more to read
    bool passing_over_ = false;    // the rest of a line too long to give
};

}  // namespace bin2load
