#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace bin2load {

// A buffered output stream of the program's own over an open FILE*. Record
// lines are formatted straight into its fixed buffer, which goes to the file
// in large chunks. The first failed write is remembered; later text is
// dropped, so one check at the end tells whether the file got everything.
// Over an unbuffered FILE, each chunk is one write.
class OutputBuffer {
public:
    static constexpr std::size_t capacity = std::size_t{512} * 1024;
    static constexpr std::size_t chunk_size = 4096;
    static constexpr std::size_t largest_reserve = capacity - chunk_size;

    // Allocates the buffer, once for the whole conversion.
    explicit OutputBuffer(std::FILE* file);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Room for `size` bytes (a record line, or a kernel's run of batches
    // together with the vector it may write past their end), writing out
    // first when the buffer is too full. Whole chunks go out and the rest
    // stays, so no more than `largest_reserve` can be asked for. Write there,
    // then hand the end of the text to commit().
    char* reserve(std::size_t size) noexcept
    {
        assert(size <= largest_reserve);
        if (static_cast<std::size_t>(begin() + capacity - next_) < size) {
            write_whole_chunks();
        }
        return next_;
    }

    void commit(char* end) noexcept { next_ = end; }

    // `count` zero bytes. A run of them long enough to leave whole blocks of
    // a file unwritten is skipped over by seeking, which leaves a hole where
    // the file system keeps them; a pipe, which cannot seek, gets them
    // written, as do shorter runs.
    void skip(std::uint64_t count) noexcept;

    // Writes out what is buffered. False once any write to the file failed.
    bool flush() noexcept;

    bool failed() const noexcept { return failed_; }

    // The errno of the first failed write, 0 before one: why the file did not get everything.
    int error_number() const noexcept { return error_number_; }

private:
    // Page-aligned, as the chunks are: the operating system copies them out faster.
    struct alignas(chunk_size) Storage {
        std::array<char, capacity> bytes;
    };

    // Writes out all whole `chunk_size` pieces and keeps the rest, so that
    // every write but the last covers whole pages of the file.
    void write_whole_chunks() noexcept;
    void write_out(std::size_t size) noexcept;
    char* begin() const noexcept { return storage_->bytes.data(); }
    std::size_t used() const noexcept { return static_cast<std::size_t>(next_ - begin()); }

    std::FILE* file_;
    bool failed_ = false;
    int error_number_ = 0;
    bool can_seek_ = true;  // until a seek fails
    std::unique_ptr<Storage> storage_;
    char* next_;  // where the next text goes
};

}  // namespace bin2load
