// Loads arbitrary text into a memory through the loaders' core, fast path
// included, for memories of every element width from 1 to 16 bytes, base,
// depth, and lanes of a part, and checks it from the outside against a plain
// model: the file's width told by its first record, every record's bytes at
// their byte addresses, each byte in the element and place the shape gives
// it (the last record of an address winning), or the first line that cannot
// be taken, a record outside a whole memory among them. Text that begins as
// Intel HEX or S-records does is firmware, checked against the plain
// firmware reader.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/in_memory.hpp"
#include "loadfile/inputs/firmware.hpp"
#include "loadfile/load_file_reader.hpp"
#include "reference/reference_firmware.hpp"
#include "sim/load_core.hpp"

namespace {

using bin2load::LineKind;
using bin2load::WordWidth;
using fuzzing::check;

class FuzzMemory final : public bin2load::MemoryElements {
public:
    FuzzMemory(std::size_t depth, unsigned element_bytes)
        : element_bytes(element_bytes), bytes(depth * element_bytes, 0),
          written(depth * element_bytes, false)
    {
    }

    void store(std::uint64_t index, std::size_t count, const unsigned char* values) override
    {
        check((index + count) * element_bytes <= bytes.size());
        for (std::size_t k = 0; k < count * element_bytes; ++k) {
            bytes[index * element_bytes + k] = values[k];
            written[index * element_bytes + k] = true;
        }
    }

    void store_bytes(std::uint64_t index, const unsigned char* values,
                     const unsigned char* given) override
    {
        check((index + 1) * element_bytes <= bytes.size());
        for (unsigned k = 0; k < element_bytes; ++k) {
            if (given[k] != 0) {
                bytes[index * element_bytes + k] = values[k];
                written[index * element_bytes + k] = true;
            }
        }
    }

    void fetch(std::uint64_t, std::size_t, unsigned char*, unsigned char*) override {}

    unsigned element_bytes;
    std::vector<unsigned char> bytes;  // each element's least significant first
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

bin2load::Report load(const std::string& text, const bin2load::MemoryShape& shape, bool part,
                      FuzzMemory& memory)
{
    int descriptor = -1;
    const std::string path = file_holding(text, descriptor);
    const bin2load::Report report = part ? bin2load::load_memory_part(path.c_str(), shape, memory)
                                         : bin2load::load_memory(path.c_str(), shape, memory);
    close(descriptor);
    return report;
}

// Intel HEX or S-records, told by their first bytes: against the plain
// reader, each byte at its byte address from the base's, least significant
// first in an element; refused where the reader refuses the file, where no
// byte is given, where a byte lies outside a whole memory or where none
// falls in a part. An ELF file is only loaded: the firmware fuzzer checks
// its reader.
void check_firmware(const std::string& text, bin2load::FirmwareFormat format,
                    const bin2load::MemoryShape& shape, bool part)
{
    FuzzMemory memory(shape.depth, shape.element_bytes);
    const bin2load::Report report = load(text, shape, part, memory);
    if (format == bin2load::FirmwareFormat::Elf) {
        return;
    }
    const reference::TextFirmware firmware =
        reference::read_text_firmware(text, format == bin2load::FirmwareFormat::IntelHex);
    if (firmware.ending != "read" || firmware.bytes.empty()) {
        check(report.error.has_value());
        check(std::find(memory.written.begin(), memory.written.end(), true) ==
              memory.written.end());
        return;
    }
    FuzzMemory expected(shape.depth, shape.element_bytes);
    bool outside = false;
    std::uint64_t landed = 0;
    const std::uint64_t stripe = std::uint64_t{shape.lanes} * shape.element_bytes;
    for (const auto& [address, byte] : firmware.bytes) {
        const std::uint64_t from_base = address - shape.base;
        if (address < shape.base || from_base / stripe >= shape.depth ||
            from_base % stripe / shape.element_bytes != shape.lane) {
            outside = true;
            continue;
        }
        const std::uint64_t at =
            from_base / stripe * shape.element_bytes + from_base % shape.element_bytes;
        expected.bytes[at] = byte;
        expected.written[at] = true;
        ++landed;
    }
    if ((!part && outside) || (part && landed == 0)) {
        check(report.error.has_value());
        return;
    }
    check(!report.error.has_value());
    check(memory.written == expected.written);
    for (std::size_t k = 0; k < memory.bytes.size(); ++k) {
        check(!memory.written[k] || memory.bytes[k] == expected.bytes[k]);
    }
}

}  // namespace

// Input: a byte choosing the element width, one the lanes and whether the
// memory is a part, two bytes of base, two of depth, a repeat count, then
// the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7) {
        return 0;
    }
    const unsigned element_bytes = 1 + (data[0] & 15);
    const bool part = (data[1] & 0x80) != 0;
    const unsigned lanes = part ? 1 + (data[1] & 3) : 1;
    const unsigned lane = part ? (data[1] >> 2 & 3) % lanes : 0;
    const std::uint32_t base = data[2] | data[3] << 8;
    const std::size_t depth = 1 + (data[4] | data[5] << 8);
    std::string text;
    for (unsigned i = 0; i < 1 + data[6] % 8u; ++i) {
        text.append(reinterpret_cast<const char*>(data + 7), size - 7);
    }

    const bin2load::MemoryShape shape{element_bytes, depth, base, lane, lanes};
    if (const auto format =
            bin2load::firmware_format_of(reinterpret_cast<const unsigned char*>(text.data()),
                                         std::min(text.size(), bin2load::firmware_sniff_size))) {
        check_firmware(text, *format, shape, part);
        return 0;
    }

    // What the memory must hold, line by line with the plain reader, or the
    // line that stops the load.
    FuzzMemory expected(depth, element_bytes);
    std::uint64_t stopping_line = 0;
    std::uint64_t records = 0;
    std::uint64_t landed = 0;
    std::string_view rest = text;
    const auto encoding =
        bin2load::read_text_encoding(rest.substr(0, bin2load::encoding_sample_size));
    if (encoding == bin2load::TextEncoding::Utf8Marked) {
        rest.remove_prefix(bin2load::utf8_byte_order_mark.size());
    }
    WordWidth width = WordWidth::Bits32;
    bool width_known = false;
    for (std::uint64_t line = 1; !rest.empty() && stopping_line == 0; ++line) {
        const std::size_t end = rest.find('\n');
        const std::string_view text_line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        bin2load::LineReading reading = bin2load::read_line(text_line, width);
        if (!width_known && reading.kind == LineKind::WrongValueDigits) {
            for (const WordWidth told : bin2load::all_word_widths) {
                if (bin2load::width_in_bits(told) ==
                    bin2load::width_of_value_digits(reading.value_digits)) {
                    width = told;
                    width_known = true;
                    reading = bin2load::read_line(text_line, width);
                }
            }
        }
        switch (reading.kind) {
        case LineKind::Blank:
            break;
        case LineKind::Header:
            stopping_line = records > 0 ? line : 0;
            break;
        case LineKind::Record: {
            width_known = true;
            ++records;
            const unsigned word_bytes = bin2load::word_size(width);
            std::array<unsigned char, 8> bytes{};
            bin2load::with_word_width(width, [&](auto constant) {
                bin2load::store_word<decltype(constant)::value>(bytes.data(), reading.value);
            });
            const std::uint64_t first_byte = std::uint64_t{base} * word_bytes;
            for (unsigned k = 0; k < word_bytes && stopping_line == 0; ++k) {
                const std::uint64_t address = std::uint64_t{reading.word_address} * word_bytes + k;
                const std::uint64_t stripe = std::uint64_t{lanes} * element_bytes;
                const std::uint64_t from_base = address - first_byte;
                const bool inside = address >= first_byte && from_base / stripe < depth &&
                                    from_base % stripe / element_bytes == lane;
                if (!inside) {
                    stopping_line = part ? 0 : line;
                    continue;
                }
                const std::uint64_t element = from_base / stripe;
                const auto at = static_cast<unsigned>(from_base % element_bytes);
                const unsigned value_byte =
                    width == WordWidth::Bits64 ? element_bytes - 1 - at : at;
                expected.bytes[element * element_bytes + value_byte] = bytes[k];
                expected.written[element * element_bytes + value_byte] = true;
                ++landed;
            }
            break;
        }
        case LineKind::NotARecord:
        case LineKind::WrongValueDigits:
        case LineKind::AddressTooLarge:
            stopping_line = line;
            break;
        }
    }

    FuzzMemory memory(depth, element_bytes);
    const bin2load::Report report = load(text, shape, part, memory);
    if (encoding == bin2load::TextEncoding::Utf16) {
        check(report.error.has_value() && report.error->find("UTF-16") != std::string::npos);
        return 0;
    }
    if (stopping_line != 0) {
        check(report.error.has_value() &&
              report.error->find(":" + std::to_string(stopping_line) + ": ") != std::string::npos);
        return 0;
    }
    if (records > 0 && landed == 0 && part) {
        check(report.error.has_value() && report.error->find("no byte") != std::string::npos);
        return 0;
    }
    check(!report.error.has_value());
    check(report.warning.has_value() == (records == 0));
    check(memory.written == expected.written);
    for (std::size_t k = 0; k < memory.bytes.size(); ++k) {
        check(!memory.written[k] || memory.bytes[k] == expected.bytes[k]);
    }
    return 0;
}
