// Reads arbitrary text as a load file at every width and start address,
// line by line and through every batch kernel this machine runs, and checks
// from the outside: every kernel's fast path reads what the plain reader
// reads, a load file whose first record lies below the start address is
// refused as such, and one that is taken gives an image that the image
// converter turns back into the same records, with zero words in the gaps.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/in_memory.hpp"
#include "loadfile/image_converter.hpp"
#include "loadfile/load_converter.hpp"
#include "loadfile/load_file_reader.hpp"

namespace {

using bin2load::LineKind;
using bin2load::WordWidth;
using fuzzing::check;

// Images past this are not made here: a few far records would take gigabytes.
constexpr std::uint64_t largest_image = std::uint64_t{1} << 20;

struct Loaded {
    bin2load::LoadResult result;
    std::string image;
};

Loaded load(const std::string& text, WordWidth width, std::uint32_t start,
            const bin2load::BatchKernel* kernel, fuzzing::Output kind)
{
    Loaded loaded{};
    loaded.image = fuzzing::through_memory(
        text,
        [&](std::FILE* input, bin2load::OutputBuffer& output) {
            loaded.result = bin2load::convert_load_file(input, output, width, start, kernel);
        },
        kind);
    return loaded;
}

// The records of the image converter's load file of `image`, by offset.
std::map<std::uint64_t, std::uint64_t> records_of_image(const std::string& image, WordWidth width,
                                                        std::uint32_t start)
{
    const std::string text =
        fuzzing::through_memory(image, [&](std::FILE* input, bin2load::OutputBuffer& output) {
            check(bin2load::convert_image(input, output, width, start) ==
                  bin2load::ConversionResult::Completed);
        });
    std::map<std::uint64_t, std::uint64_t> records;
    std::string_view rest = text;
    std::uint64_t offset = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const bin2load::LineReading reading = bin2load::read_line(rest.substr(0, end), width);
        rest.remove_prefix(end + 1);
        if (reading.kind == LineKind::Header) {
            continue;
        }
        check(reading.kind == LineKind::Record);
        check(bin2load::image_offset(reading.word_address, width, start) == offset);
        records[offset] = reading.value;
        offset += bin2load::word_size(width);
    }
    return records;
}

}  // namespace

// Input: a byte choosing the width, whether to start at 0 and whether the
// image goes to a pipe (gaps written as zeros) or to a file (far gaps left as
// holes), four bytes of start address, a repeat count that lets small inputs
// span several reads, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    const WordWidth width = bin2load::all_word_widths[(data[0] & 3) % 3];
    std::uint32_t start = 0;
    if ((data[0] & 4) == 0) {
        std::memcpy(&start, data + 1, sizeof start);
    }
    const fuzzing::Output kind =
        (data[0] & 8) != 0 ? fuzzing::Output::Pipe : fuzzing::Output::SeekableFile;
    const unsigned repeats = 1 + data[5] % 40;
    std::string text;
    for (unsigned i = 0; i < repeats; ++i) {
        text.append(reinterpret_cast<const char*>(data + 6), size - 6);
    }

    // The records the plain reader takes, by offset, as far as it goes,
    // after a UTF-8 byte order mark; none when the first lies below the start.
    std::map<std::uint64_t, std::uint64_t> records;
    std::string_view rest = text;
    if (bin2load::read_text_encoding(rest.substr(0, bin2load::encoding_sample_size)) ==
        bin2load::TextEncoding::Utf8Marked) {
        rest.remove_prefix(bin2load::utf8_byte_order_mark.size());
    }
    bool first_below_start = false;
    while (!rest.empty() && !first_below_start) {
        const std::size_t end = rest.find('\n');
        const bin2load::LineReading reading = bin2load::read_line(rest.substr(0, end), width);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (reading.kind == LineKind::Record) {
            first_below_start =
                records.empty() && reading.word_address < start / bin2load::word_size(width);
            const std::uint64_t offset = bin2load::image_offset(reading.word_address, width, start);
            if (offset >= largest_image && !first_below_start) {
                return 0;
            }
            records.emplace(offset, reading.value);
        }
    }

    const Loaded plain = load(text, width, start, nullptr, kind);
    for (const bin2load::BatchKernel* kernel : bin2load::batch_kernels()) {
        if (kernel->runs_here()) {
            const Loaded fast = load(text, width, start, kernel, kind);
            check(fast.result.ending == plain.result.ending);
            check(fast.result.line_number == plain.result.line_number);
            check(fast.result.value_digits == plain.result.value_digits);
            check(fast.image == plain.image);
        }
    }
    if (plain.result.ending == bin2load::LoadEnding::StartPastFirstRecord) {
        check(first_below_start);
    }
    if (plain.result.ending != bin2load::LoadEnding::Completed) {
        return 0;
    }
    check(!first_below_start);
    const std::uint64_t word = bin2load::word_size(width);
    check(plain.image.size() == (records.empty() ? 0 : records.rbegin()->first + word));
    for (const auto& [offset, value] : records_of_image(plain.image, width, start)) {
        const auto record = records.find(offset);
        check(value == (record != records.end() ? record->second : 0));
    }
    return 0;
}
