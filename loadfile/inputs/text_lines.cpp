#include "loadfile/inputs/text_lines.hpp"

#include <algorithm>
#include <cstring>

namespace bin2load {

namespace {

constexpr std::size_t text_block_size = std::size_t{256} * 1024;

}  // namespace

TextLines::TextLines(std::FILE* input, std::size_t longest_line)
    : input_(input), longest_line_(longest_line), buffer_(text_block_size + longest_line + 1)
{
}

// Keeps the unread part, moved to the front, and reads on after it. False
// where the read failed.
bool TextLines::fill()
{
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    buffer_at_ += begin_;
    end_ -= begin_;
    begin_ = 0;
    while (end_ < buffer_.size()) {
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, input_);
        if (got == 0) {
            at_end_ = true;
            return std::ferror(input_) == 0;
        }
        end_ += got;
    }
    return true;
}

namespace {

// The first line end in [from, to): a CR or an LF, or `to`.
const char* line_end(const char* from, const char* to)
{
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', to - from));
    const auto* carriage_return = static_cast<const char*>(
        std::memchr(from, '\r', (newline != nullptr ? newline : to) - from));
    return carriage_return != nullptr ? carriage_return : newline != nullptr ? newline : to;
}

}  // namespace

LineRead TextLines::next(std::string_view& line, std::uint64_t& offset)
{
    for (;;) {
        const char* from = buffer_.data() + begin_;
        const char* to = buffer_.data() + end_;
        const char* end = line_end(from, to);
        // A CR whose LF may be in the next block waits for it: CR LF is one end.
        if (end + 1 == to && *end == '\r' && !at_end_) {
            end = to;
        }
        const bool ended = end != to;
        const auto length = static_cast<std::size_t>(end - from);
        // CR, LF and CR LF each end a line.
        const std::size_t ending_size = !ended                                           ? 0
                                        : *end == '\r' && end + 1 < to && end[1] == '\n' ? 2
                                                                                         : 1;
        if (passing_over_) {
            begin_ += length;
            if (ended) {
                begin_ += ending_size;
                passing_over_ = false;
                continue;
            }
        } else if (ended || length > longest_line_ || (at_end_ && length > 0)) {
            line = std::string_view(from, std::min(length, longest_line_));
            offset = buffer_at_ + begin_;
            if (ended) {
                begin_ += length + ending_size;
            } else if (length > longest_line_) {
                begin_ += length;
                passing_over_ = true;
            } else {
                begin_ = end_;
            }
            return LineRead::Line;
        }
        if (at_end_) {
            return LineRead::End;
        }
        if (!fill()) {
            return LineRead::Failed;
        }
    }
}

}  // namespace bin2load
