#include "loadfile/output_buffer.hpp"

#include <cstring>

namespace bin2load {

OutputBuffer::OutputBuffer(std::FILE* file)
    : file_(file), storage_(std::make_unique_for_overwrite<Storage>()), next_(begin())
{
}

void OutputBuffer::write_out(std::size_t size) noexcept
{
    if (size > 0 && !failed_) {
        failed_ = std::fwrite(begin(), 1, size, file_) != size || std::fflush(file_) != 0;
    }
}

void OutputBuffer::write_whole_chunks() noexcept
{
    const std::size_t whole = used() - used() % chunk_size;
    write_out(whole);
    const std::size_t rest = used() - whole;
    std::memmove(begin(), begin() + whole, rest);
    next_ = begin() + rest;
}

bool OutputBuffer::flush() noexcept
{
    write_out(used());
    next_ = begin();
    return !failed_;
}

}  // namespace bin2load
