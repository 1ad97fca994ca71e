#include "loadfile/load_file_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace bin2load {

namespace {

// A word address has at most eight digits: it is a 32-bit number.
constexpr std::size_t most_address_digits = 8;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The value of every byte as a hex digit in either case, or -1: one load
// where a chain of comparisons would mispredict on random digits.
constexpr std::array<std::int8_t, 256> hex_digit_values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int digit = 0; digit < 16; ++digit) {
        values["0123456789ABCDEF"[digit]] = static_cast<std::int8_t>(digit);
        values["0123456789abcdef"[digit]] = static_cast<std::int8_t>(digit);
    }
    return values;
}();

// Reads the hex digits from `at` on into `number` and returns how many there
// are. Only the last sixteen count in `number`; the count tells whether it
// is whole.
std::size_t read_hex(std::string_view line, std::size_t& at, std::uint64_t& number)
{
    const std::size_t first = at;
    number = 0;
    for (int digit; at < line.size() && (digit = hex_digit_value(line[at])) >= 0; ++at) {
        number = number << 4 | static_cast<unsigned>(digit);
    }
    return at - first;
}

void skip_blanks(std::string_view line, std::size_t& at)
{
    while (at < line.size() && is_blank(line[at])) {
        ++at;
    }
}

}  // namespace

TextEncoding read_text_encoding(std::string_view sample)
{
    if (sample.substr(0, utf8_byte_order_mark.size()) == utf8_byte_order_mark) {
        return TextEncoding::Utf8Marked;
    }
    if (sample.size() < 2) {
        return TextEncoding::Plain;
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(sample[at]); };
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
        return TextEncoding::Utf16;
    }
    if (sample.size() < encoding_sample_size) {
        return TextEncoding::Plain;
    }
    const bool little_endian = byte(0) != 0 && byte(1) == 0 && byte(2) != 0 && byte(3) == 0;
    const bool big_endian = byte(0) == 0 && byte(1) != 0 && byte(2) == 0 && byte(3) != 0;
    return little_endian || big_endian ? TextEncoding::Utf16 : TextEncoding::Plain;
}

int hex_digit_value(char c)
{
    return hex_digit_values[static_cast<unsigned char>(c)];
}

LineReading read_line(std::string_view line, WordWidth width)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.front() == '$') {
        return {LineKind::Header};
    }
    std::size_t at = 0;
    skip_blanks(line, at);
    if (at == line.size()) {
        return {LineKind::Blank};
    }
    std::uint64_t address = 0;
    const std::size_t address_digits = read_hex(line, at, address);
    if (address_digits == 0 || address_digits > most_address_digits || at == line.size() ||
        !is_blank(line[at])) {
        return {LineKind::NotARecord};
    }
    skip_blanks(line, at);
    std::uint64_t value = 0;
    const std::size_t digits = read_hex(line, at, value);
    skip_blanks(line, at);
    if (digits == 0 || at != line.size()) {
        return {LineKind::NotARecord};
    }
    if (digits != value_digits(width)) {
        return {LineKind::WrongValueDigits, 0, 0, static_cast<unsigned>(digits)};
    }
    if (address > word_address_mask(width)) {
        return {LineKind::AddressTooLarge};
    }
    return {LineKind::Record, static_cast<std::uint32_t>(address), value};
}

}  // namespace bin2load
