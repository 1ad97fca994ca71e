// Loads arbitrary text into a memory through the loaders' core, at every
// width, base and depth, fast path included, and checks it from the outside:
// against the plain reader line by line (every record's value at its address,
// or the first line that cannot be taken, a record outside the memory among
// them), and against load2bin's converter reading the same text from the
// memory's base, where that takes the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/in_memory.hpp"
#include "loadfile/load_converter.hpp"
#include "loadfile/load_file_reader.hpp"
#include "sim/load_core.hpp"

namespace {

using bin2load::LineKind;
using bin2load::LoadEnding;

// Images past this are not made here: a record past a wrap would take gigabytes.
constexpr std::uint64_t largest_image = std::uint64_t{1} << 20;
using bin2load::WordWidth;
using fuzzing::check;

class FuzzMemory final : public bin2load::MemoryWords {
public:
    explicit FuzzMemory(std::size_t depth) : values(depth, 0), written(depth, false) {}

    void store(std::uint64_t index, const std::uint64_t* stored, std::size_t count) override
    {
        check(index + count <= values.size());
        for (std::size_t k = 0; k < count; ++k) {
            values[index + k] = stored[k];
            written[index + k] = true;
        }
    }

    void fetch(std::uint64_t, std::size_t, std::uint64_t*, std::uint64_t*) override {}

    std::vector<std::uint64_t> values;
    std::vector<bool> written;
};

// The core reads a file by its name: the text in a file in memory, by its
// name under /proc.
std::string file_holding(const std::string& text, int& descriptor)
{
    descriptor = memfd_create("load_core_fuzzer", 0);
    check(descriptor >= 0);
    check(write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    return "/proc/self/fd/" + std::to_string(descriptor);
}

}  // namespace

// Input: a byte choosing the width, two bytes of base, two of depth, a
// repeat count, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    const WordWidth width = bin2load::all_word_widths[(data[0] & 3) % 3];
    const std::uint32_t base = data[1] | data[2] << 8;
    const std::size_t depth = 1 + (data[3] | data[4] << 8);
    std::string text;
    for (unsigned i = 0; i < 1 + data[5] % 8u; ++i) {
        text.append(reinterpret_cast<const char*>(data + 6), size - 6);
    }
    const std::uint32_t start = base * bin2load::word_size(width);

    // What the memory must hold, line by line with the plain reader: each
    // record's value at its address, the last of an address winning; or the
    // line that stops the load.
    FuzzMemory expected(depth);
    std::uint64_t stopping_line = 0;
    bool far_record = false;  // past a wrap, which load2bin would make gigabytes of
    std::string_view rest = text;
    const auto encoding =
        bin2load::read_text_encoding(rest.substr(0, bin2load::encoding_sample_size));
    if (encoding == bin2load::TextEncoding::Utf8Marked) {
        rest.remove_prefix(bin2load::utf8_byte_order_mark.size());
    }
    bool any_record = false;
    for (std::uint64_t line = 1; !rest.empty() && stopping_line == 0; ++line) {
        const std::size_t end = rest.find('\n');
        const bin2load::LineReading reading = bin2load::read_line(rest.substr(0, end), width);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        switch (reading.kind) {
        case LineKind::Blank:
            break;
        case LineKind::Header:
            stopping_line = any_record ? line : 0;
            break;
        case LineKind::Record:
            any_record = true;
            far_record = far_record || bin2load::image_offset(reading.word_address, width, start) >=
                                           largest_image;
            if (reading.word_address < base || reading.word_address - base >= depth) {
                stopping_line = line;
            } else {
                expected.store(reading.word_address - base, &reading.value, 1);
            }
            break;
        case LineKind::NotARecord:
        case LineKind::WrongValueDigits:
        case LineKind::AddressTooLarge:
            stopping_line = line;
            break;
        }
    }

    int descriptor = -1;
    const std::string path = file_holding(text, descriptor);
    FuzzMemory memory(depth);
    const auto failure = bin2load::load_memory(path.c_str(), {width, base, depth}, memory).error;
    close(descriptor);
    if (encoding == bin2load::TextEncoding::Utf16) {
        check(failure.has_value() && failure->find("UTF-16") != std::string::npos);
        return 0;
    }
    if (stopping_line != 0) {
        check(failure.has_value() &&
              failure->find(":" + std::to_string(stopping_line) + ": ") != std::string::npos);
        return 0;
    }
    check(!failure.has_value());
    check(memory.written == expected.written);
    check(memory.values == expected.values);

    // load2bin's converter, from the memory's base, reads the same words.
    if (far_record) {
        return 0;
    }
    bin2load::LoadResult plain{};
    const std::string image =
        fuzzing::through_memory(text, [&](std::FILE* input, bin2load::OutputBuffer& output) {
            plain = bin2load::convert_load_file(input, output, width, start);
        });
    if (plain.ending != LoadEnding::Completed) {
        return 0;  // out of order, which a memory takes
    }
    const std::size_t words = image.size() / bin2load::word_size(width);
    check(words <= depth);
    for (std::size_t k = 0; k < words; ++k) {
        const auto* bytes =
            reinterpret_cast<const unsigned char*>(image.data()) + k * bin2load::word_size(width);
        const std::uint64_t word = bin2load::with_word_width(width, [&](auto constant) {
            return bin2load::read_word<decltype(constant)::value>(bytes);
        });
        check(memory.written[k] ? memory.values[k] == word : word == 0);
    }
    return 0;
}
