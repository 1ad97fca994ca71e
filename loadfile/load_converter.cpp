#include "loadfile/load_converter.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "loadfile/image_converter.hpp"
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

struct Progress {
    std::uint64_t line_number = 0;
    std::uint64_t image_end = 0;  // just past the last word written; 0 before the first record
};

LoadResult refused(LoadEnding ending, const Progress& progress, unsigned value_digits = 0)
{
    return {ending, progress.line_number, value_digits};
}

// Takes the next line: writes its word, or says why it cannot be taken.
template <WordWidth width>
std::optional<LoadResult> take_line(std::string_view line, Progress& progress, OutputBuffer& image,
                                    std::uint32_t start_address)
{
    ++progress.line_number;
    const LineReading reading = read_line(line, width);
    switch (reading.kind) {
    case LineKind::Record:
        break;
    case LineKind::Blank:
        return std::nullopt;
    case LineKind::Header:
        if (progress.image_end > 0) {
            return refused(LoadEnding::HeaderAmongRecords, progress);
        }
        return std::nullopt;
    case LineKind::NotARecord:
        return refused(LoadEnding::NotARecord, progress);
    case LineKind::WrongValueDigits:
        return refused(LoadEnding::WrongValueDigits, progress, reading.value_digits);
    case LineKind::AddressTooLarge:
        return refused(LoadEnding::AddressTooLarge, progress);
    }
    const std::uint64_t offset = image_offset(reading.word_address, width, start_address);
    if (offset < progress.image_end) {
        return refused(LoadEnding::OutOfOrder, progress);
    }
    image.skip(offset - progress.image_end);
    char* out = image.reserve(word_size(width));
    store_word<width>(reinterpret_cast<unsigned char*>(out), reading.value);
    image.commit(out + word_size(width));
    progress.image_end = offset + word_size(width);
    return std::nullopt;
}

template <WordWidth width>
LoadResult convert_lines(std::FILE* load_file, OutputBuffer& image, std::uint32_t start_address)
{
    Progress progress;
    char* const begin = buffer.bytes.data();
    std::size_t filled = 0;
    for (;;) {
        std::size_t next = 0;  // where the next line begins
        while (const void* newline = std::memchr(begin + next, '\n', filled - next)) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(newline) - begin);
            if (auto result =
                    take_line<width>({begin + next, end - next}, progress, image, start_address)) {
                return *result;
            }
            next = end + 1;
        }
        if (image.failed()) {
            return {LoadEnding::WriteFailed};
        }
        // The partial line moves to the front, and the read fills up behind it.
        filled -= next;
        std::memmove(begin, begin + next, filled);
        if (filled == line_buffer_size) {
            ++progress.line_number;
            return refused(LoadEnding::NotARecord, progress);
        }
        const std::size_t got = std::fread(begin + filled, 1, line_buffer_size - filled, load_file);
        if (got == 0) {
            if (std::ferror(load_file) != 0) {
                return {LoadEnding::ReadFailed};
            }
            // The last line may lack its terminator.
            if (filled > 0) {
                if (auto result =
                        take_line<width>({begin, filled}, progress, image, start_address)) {
                    return *result;
                }
            }
            return {image.failed() ? LoadEnding::WriteFailed : LoadEnding::Completed};
        }
        filled += got;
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
                             std::uint32_t start_address)
{
    return with_word_width(width, [&](auto constant) {
        return convert_lines<decltype(constant)::value>(load_file, image, start_address);
    });
}

}  // namespace bin2load
