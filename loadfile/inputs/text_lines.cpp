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

bool TextLines::seek(std::uint64_t offset)
{
    passing_over_ = false;
    if (offset >= buffer_at_ && offset <= buffer_at_ + end_) {
        begin_ = static_cast<std::size_t>(offset - buffer_at_);
        return true;
    }
    if (fseeko(input_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return false;
    }
    buffer_at_ = offset;
    begin_ = end_ = 0;
    at_end_ = false;
    return true;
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

LineRead TextLines::next(std::string_view& line, std::uint64_t& offset)
{
    for (;;) {
        const char* from = buffer_.data() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
        const std::size_t length =
            newline != nullptr ? static_cast<std::size_t>(newline - from) : end_ - begin_;
        if (passing_over_) {
            begin_ += length;
            if (newline != nullptr) {
                ++begin_;
                passing_over_ = false;
                continue;
            }
        } else if (newline != nullptr || length > longest_line_ || (at_end_ && length > 0)) {
            line = std::string_view(from, std::min(length, longest_line_));
            offset = buffer_at_ + begin_;
            if (newline != nullptr) {
                begin_ += length + 1;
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
