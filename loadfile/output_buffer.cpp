#include "loadfile/output_buffer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bin2load {

// `new Storage` leaves the bytes unset, as std::make_unique_for_overwrite
// would, which libc++ before version 16 lacks: zeroing half a megabyte that
// is written over anyway would be wasted.
OutputBuffer::OutputBuffer(std::FILE* file) : file_(file), storage_(new Storage), next_(begin()) {}

void OutputBuffer::write_out(std::size_t size) noexcept
{
    if (size > 0 && !failed_) {
        failed_ = std::fwrite(begin(), 1, size, file_) != size || std::fflush(file_) != 0;
        if (failed_) {
            error_number_ = errno;
        }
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

void OutputBuffer::skip(std::uint64_t count) noexcept
{
    // Shorter runs are written: a hole saves nothing below a few pages.
    constexpr std::uint64_t shortest_hole = std::uint64_t{16} * chunk_size;
    if (count >= shortest_hole && can_seek_ && flush()) {
        can_seek_ = fseeko(file_, static_cast<off_t>(count), SEEK_CUR) == 0;
        if (can_seek_) {
            return;
        }
    }
    while (count > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk_size));
        char* out = reserve(piece);
        std::memset(out, 0, piece);
        commit(out + piece);
        count -= piece;
    }
}

bool OutputBuffer::flush() noexcept
{
    write_out(used());
    next_ = begin();
    return !failed_;
}

}  // namespace bin2load
