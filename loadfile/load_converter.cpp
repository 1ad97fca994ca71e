#include "loadfile/load_converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "loadfile/image_converter.hpp"
#include "loadfile/kernels/read_batch.hpp"
#include "loadfile/load_file_reader.hpp"

namespace bin2load {

namespace {

// The load file is read into this buffer, whole lines taken from it and a
// partial last line kept for the next read. A line longer than the buffer
// is no record.
constexpr std::size_t line_buffer_size = 2 * block_size;

struct alignas(4096) LineBuffer {
    std::array<char, line_buffer_size> bytes;
};

// The one buffer of the run, reused by every read.
LineBuffer buffer;

// Images end at 4 GiB: byte addresses are 32-bit.
constexpr std::uint64_t largest_image = std::uint64_t{1} << 32;

// Where the conversion stands.
struct Position {
    std::uint64_t line_number = 0;
    std::uint64_t image_end = 0;  // just past the last word written; 0 before the first record
};

LoadResult refused(LoadEnding ending, const Position& position, unsigned value_digits = 0)
{
    return {ending, position.line_number, value_digits};
}

// Takes the next line: writes its word, or says why it cannot be taken.
template <WordWidth width>
std::optional<LoadResult> take_line(std::string_view line, Position& position, OutputBuffer& image,
                                    std::uint32_t start_address)
{
    ++position.line_number;
    const LineReading reading = read_line(line, width);
    switch (reading.kind) {
    case LineKind::Record:
        break;
    case LineKind::Blank:
        return std::nullopt;
    case LineKind::Header:
        if (position.image_end > 0) {
            return refused(LoadEnding::HeaderAmongRecords, position);
        }
        return std::nullopt;
    case LineKind::NotARecord:
        return refused(LoadEnding::NotARecord, position);
    case LineKind::WrongValueDigits:
        return refused(LoadEnding::WrongValueDigits, position, reading.value_digits);
    case LineKind::AddressTooLarge:
        return refused(LoadEnding::AddressTooLarge, position);
    }
    if (position.image_end == 0 && reading.word_address < start_address / word_size(width)) {
        LoadResult result = refused(LoadEnding::StartPastFirstRecord, position);
        result.word_address = reading.word_address;
        return result;
    }
    const std::uint64_t offset = image_offset(reading.word_address, width, start_address);
    if (offset < position.image_end) {
        return refused(LoadEnding::OutOfOrder, position);
    }
    image.skip(offset - position.image_end);
    char* out = image.reserve(word_size(width));
    store_word<width>(reinterpret_cast<unsigned char*>(out), reading.value);
    image.commit(out + word_size(width));
    position.image_end = offset + word_size(width);
    return std::nullopt;
}

// Takes the batches of sixteen records that must come next, as far as
// `text` starts with exactly those; returns the length of their text.
template <WordWidth width>
std::size_t take_batches(std::string_view text, Position& position, OutputBuffer& image,
                         std::uint32_t start_address, const BatchKernel& kernel)
{
    constexpr std::size_t batch_bytes = batch_words * word_size(width);
    const std::uint32_t first_word_address = start_address / word_size(width);
    const auto next_address = static_cast<std::uint32_t>(
        (first_word_address + position.image_end / word_size(width)) & word_address_mask(width));
    const std::size_t batches = std::min<std::uint64_t>(
        most_batches_read, (largest_image - position.image_end) / batch_bytes);
    if (next_address % batch_words != 0 || batches == 0) {
        return 0;
    }
    char* out = image.reserve(batches * batch_bytes);
    const BatchesRead read = read_batches(text, width, next_address, batches,
                                          reinterpret_cast<unsigned char*>(out), kernel);
    image.commit(out + read.batches * batch_bytes);
    position.line_number += read.batches * batch_words;
    position.image_end += read.batches * batch_bytes;
    return read.length;
}

template <WordWidth width>
LoadResult convert_lines(std::FILE* load_file, OutputBuffer& image, std::uint32_t start_address,
                         const BatchKernel* kernel, ReadProgress progress)
{
    std::uint64_t bytes_read = 0;
    Position position;
    char* const begin = buffer.bytes.data();
    std::size_t filled = 0;
    // Fills the buffer up behind what it holds; 0 at the end or on a failure.
    const auto read_more = [&] {
        const std::size_t got = std::fread(begin + filled, 1, line_buffer_size - filled, load_file);
        filled += got;
        bytes_read += got;
        if (got > 0 && progress != nullptr) {
            progress(bytes_read);
        }
        return got;
    };
    // The first bytes tell the encoding; a pipe may hand them over a few at a time.
    while (filled < encoding_sample_size && read_more() > 0) {
    }
    if (std::ferror(load_file) != 0) {
        return {LoadEnding::ReadFailed};
    }
    switch (read_text_encoding({begin, filled})) {
    case TextEncoding::Plain:
        break;
    case TextEncoding::Utf8Marked:
        filled -= utf8_byte_order_mark.size();
        std::memmove(begin, begin + utf8_byte_order_mark.size(), filled);
        break;
    case TextEncoding::Utf16:
        return {LoadEnding::Utf16Text};
    }
    for (;;) {
        std::size_t next = 0;  // where the next line begins
        // A batch is tried where the text or the lines before it changed.
        bool try_batch = kernel != nullptr;
        for (;;) {
            if (try_batch) {
                const std::size_t length = take_batches<width>(
                    {begin + next, filled - next}, position, image, start_address, *kernel);
                next += length;
                try_batch = length > 0;
                if (try_batch) {
                    continue;
                }
            }
            const void* newline = std::memchr(begin + next, '\n', filled - next);
            if (newline == nullptr) {
                break;
            }
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(newline) - begin);
            if (auto result =
                    take_line<width>({begin + next, end - next}, position, image, start_address)) {
                return *result;
            }
            next = end + 1;
            try_batch = kernel != nullptr;
        }
        if (image.failed()) {
            return {LoadEnding::WriteFailed};
        }
        // The partial line moves to the front, and the read fills up behind it.
        filled -= next;
        std::memmove(begin, begin + next, filled);
        if (filled == line_buffer_size) {
            ++position.line_number;
            return refused(LoadEnding::NotARecord, position);
        }
        if (read_more() == 0) {
            if (std::ferror(load_file) != 0) {
                return {LoadEnding::ReadFailed};
            }
            // The last line may lack its terminator.
            if (filled > 0) {
                if (auto result =
                        take_line<width>({begin, filled}, position, image, start_address)) {
                    return *result;
                }
            }
            return {image.failed() ? LoadEnding::WriteFailed : LoadEnding::Completed};
        }
    }
}

}  // namespace

std::uint64_t image_offset(std::uint32_t word_address, WordWidth width, std::uint32_t start_address)
{
    const std::uint32_t first_word_address = start_address / word_size(width);
    return std::uint64_t{(word_address - first_word_address) & word_address_mask(width)} *
           word_size(width);
}

LoadResult convert_load_file(std::FILE* load_file, OutputBuffer& image, WordWidth width,
                             std::uint32_t start_address, ReadProgress progress)
{
    return convert_load_file(load_file, image, width, start_address, &chosen_batch_kernel(),
                             progress);
}

LoadResult convert_load_file(std::FILE* load_file, OutputBuffer& image, WordWidth width,
                             std::uint32_t start_address, const BatchKernel* kernel,
                             ReadProgress progress)
{
    return with_word_width(width, [&](auto constant) {
        return convert_lines<decltype(constant)::value>(load_file, image, start_address, kernel,
                                                        progress);
    });
}

}  // namespace bin2load
