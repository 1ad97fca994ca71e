#include "loadfile/record_scanner.hpp"

#include <array>
#include <cstring>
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

// The one buffer, reused by every read: a process reads one load file at a time.
LineBuffer buffer;

// Where the scan stands.
struct Position {
    std::uint64_t line_number = 0;
    bool any_record = false;
    std::uint32_t next_address = 0;  // the word address after the last record's
    WordWidth width = WordWidth::Bits16;
    bool width_known = false;  // given, or told by the first record
};

LoadResult refused(LoadEnding ending, const Position& position, unsigned value_digits = 0)
{
    return {ending, position.line_number, value_digits, 0, position.width};
}

// The line read at the scan's width; before it is known, at the width its
// value's digits tell, which the destination is then told.
LineReading read_at_width(std::string_view line, Position& position, RecordDestination& destination)
{
    LineReading reading = read_line(line, position.width);
    if (position.width_known || reading.kind != LineKind::WrongValueDigits) {
        if (reading.kind == LineKind::Record && !position.width_known) {
            position.width_known = true;
            destination.take_width(position.width);
        }
        return reading;
    }
    const unsigned told = width_of_value_digits(reading.value_digits);
    for (const WordWidth width : all_word_widths) {
        if (width_in_bits(width) == told) {
            position.width = width;
            position.width_known = true;
            destination.take_width(width);
            return read_line(line, width);
        }
    }
    return reading;  // digits of no width
}

// Takes the next line: hands over its record, or says why it cannot be taken.
std::optional<LoadResult> take_line(std::string_view line, Position& position,
                                    RecordDestination& destination)
{
    ++position.line_number;
    const LineReading reading = read_at_width(line, position, destination);
    switch (reading.kind) {
    case LineKind::Record:
        break;
    case LineKind::Blank:
        return std::nullopt;
    case LineKind::Header:
        if (position.any_record) {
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
    position.any_record = true;
    position.next_address = (reading.word_address + 1) & word_address_mask(position.width);
    return destination.take_record(reading.word_address, reading.value, position.line_number);
}

// Takes the batches of sixteen records that the destination has room for,
// as far as `text` starts with exactly those; returns the length of their text.
std::size_t take_batches(std::string_view text, Position& position, RecordDestination& destination,
                         const BatchKernel& kernel)
{
    // Where a batch cannot begin, the destination need not be asked; nor
    // before the width is known.
    if (!position.width_known ||
        (position.any_record && position.next_address % batch_words != 0)) {
        return 0;
    }
    const WordWidth width = position.width;
    const BatchRoom room = destination.batch_room();
    if (room.most_batches == 0 || room.first_address % batch_words != 0) {
        return 0;
    }
    const BatchesRead read =
        read_batches(text, width, room.first_address, room.most_batches, room.words, kernel);
    destination.take_batches(read.batches);
    if (read.batches > 0) {
        position.line_number += read.batches * batch_words;
        position.any_record = true;
        position.next_address = static_cast<std::uint32_t>(
            (room.first_address + read.batches * batch_words) & word_address_mask(width));
    }
    return read.length;
}

}  // namespace

LoadResult scan_load_file(std::FILE* load_file, std::optional<WordWidth> width,
                          RecordDestination& destination, const BatchKernel* kernel,
                          ReadProgress progress)
{
    std::uint64_t bytes_read = 0;
    Position position;
    // Before the first record, any width reads header lines and blanks alike.
    position.width = width.value_or(WordWidth::Bits32);
    position.width_known = width.has_value();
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
                const std::size_t length =
                    take_batches({begin + next, filled - next}, position, destination, *kernel);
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
            if (auto result = take_line({begin + next, end - next}, position, destination)) {
                return *result;
            }
            next = end + 1;
            try_batch = kernel != nullptr;
        }
        if (destination.failed()) {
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
                if (auto result = take_line({begin, filled}, position, destination)) {
                    return *result;
                }
            }
            return {destination.failed() ? LoadEnding::WriteFailed : LoadEnding::Completed, 0, 0, 0,
                    position.width};
        }
    }
}

}  // namespace bin2load
