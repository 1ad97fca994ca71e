#include "loadfile/inputs/text_record.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "loadfile/inputs/hex_digits_sse2.hpp"

namespace bin2load {

namespace {

constexpr unsigned char not_a_digit = 0x10;

// Every character's value as a hex digit, or not_a_digit.
constexpr std::array<unsigned char, 256> digit_values = [] {
    std::array<unsigned char, 256> values{};
    values.fill(not_a_digit);
    for (int k = 0; k < 10; ++k) {
        values['0' + k] = static_cast<unsigned char>(k);
    }
    for (int k = 0; k < 6; ++k) {
        values['A' + k] = static_cast<unsigned char>(10 + k);
        values['a' + k] = static_cast<unsigned char>(10 + k);
    }
    return values;
}();

unsigned char value_of(char c)
{
    return digit_values[static_cast<unsigned char>(c)];
}

// Eight characters at a time as one 64-bit number, each in a byte of its
// own (SWAR): no table, no branch, and the same on every processor.
constexpr std::size_t chars_per_step = 8;
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

std::uint64_t byte_swapped(std::uint64_t value)
{
    std::uint64_t swapped = 0;
    for (std::size_t k = 0; k < sizeof value; ++k) {
        swapped = swapped << 8 | (value >> (8 * k) & 0xFF);
    }
    return swapped;
}

// The characters, the first in the lowest byte, whatever the byte order.
std::uint64_t load_chars(const char* text)
{
    std::uint64_t chars = 0;
    std::memcpy(&chars, text, sizeof chars);
    if constexpr (std::endian::native == std::endian::big) {
        chars = byte_swapped(chars);
    }
    return chars;
}

// Four bytes, the lowest first, whatever the byte order.
void store_bytes(std::uint32_t four, unsigned char* bytes)
{
    if constexpr (std::endian::native == std::endian::big) {
        four = static_cast<std::uint32_t>(byte_swapped(four) >> 32);
    }
    std::memcpy(bytes, &four, sizeof four);
}

// The high bit of each byte set where the character is at least `least`;
// for characters below 0x80, whose high bit is checked apart.
std::uint64_t at_least(std::uint64_t chars, unsigned least)
{
    return ((chars | high_bits) - least * ones) & high_bits;
}

struct Step {
    std::uint64_t bytes;       // four bytes, the first lowest
    std::uint64_t byte_lanes;  // the same four, each in a 16-bit lane
    std::uint64_t not_digits;  // a high bit set for each character that is none
};

Step decode_step(const char* text)
{
    const std::uint64_t chars = load_chars(text);
    const std::uint64_t folded = chars | 0x20 * ones;  // letters in lower case
    const std::uint64_t digit = at_least(chars, '0') & ~at_least(chars, '9' + 1);
    const std::uint64_t letter = at_least(folded, 'a') & ~at_least(folded, 'f' + 1);
    const std::uint64_t not_digits = (~(digit | letter) | chars) & high_bits;
    // A digit's value is its low four bits, a letter's (bit 6 set) nine more.
    const std::uint64_t values = (chars & 0x0F * ones) + 9 * ((chars >> 6) & ones);
    // Each pair's two values into one byte, at the bottom of its 16-bit lane.
    const std::uint64_t lanes =
        ((values & 0x00FF00FF00FF00FF) << 4) | ((values >> 8) & 0x00FF00FF00FF00FF);
    std::uint64_t bytes = (lanes | lanes >> 8) & 0x0000FFFF0000FFFF;
    bytes = (bytes | bytes >> 16) & 0xFFFFFFFF;
    return {bytes, lanes, not_digits};
}

}  // namespace

DecodedHex decode_hex(std::string_view text, unsigned char* bytes)
{
#ifdef BIN2LOAD_HEX_SSE2
    return decode_hex_sse2(text, bytes);
#else
    return decode_hex_portable(text, bytes);
#endif
}

DecodedHex decode_hex_portable(std::string_view text, unsigned char* bytes)
{
    // Whether a character was no digit is gathered over the whole text and
    // looked at once: the loops then have no branch but their own.
    std::uint64_t not_digits = 0;
    std::uint64_t lane_sums = 0;
    const std::size_t pairs = text.size() / 2;
    std::size_t k = 0;
    for (; k + chars_per_step / 2 <= pairs; k += chars_per_step / 2) {
        const Step step = decode_step(text.data() + 2 * k);
        not_digits |= step.not_digits;
        lane_sums += step.byte_lanes;
        store_bytes(static_cast<std::uint32_t>(step.bytes), bytes + k);
    }
    unsigned sum = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
        sum += static_cast<unsigned>(lane_sums >> (16 * lane) & 0xFFFF);
    }
    unsigned gathered = 0;
    for (; k < pairs; ++k) {
        const unsigned high = value_of(text[2 * k]);
        const unsigned low = value_of(text[2 * k + 1]);
        gathered |= high | low;
        bytes[k] = static_cast<unsigned char>(high << 4 | (low & 0xF));
        sum += bytes[k];
    }
    if (text.size() % 2 != 0) {
        gathered |= value_of(text.back());
    }
    const auto total = static_cast<unsigned char>(sum);
    if (not_digits != 0 || (gathered & not_a_digit) != 0) {
        return {LineProblem::NotHexDigit, total};
    }
    return {text.size() % 2 != 0 ? LineProblem::WrongLength : LineProblem::None, total};
}

TextRecord refused_record(LineProblem problem)
{
    TextRecord record;
    record.problem = problem;
    return record;
}

LineProblem decode_record(std::string_view line, std::size_t digits_from, std::size_t uncounted,
                          unsigned char checksum_total, unsigned char* bytes)
{
    if (line.size() < digits_from || line.size() > longest_record_line) {
        return LineProblem::WrongLength;
    }
    const std::string_view digits = line.substr(digits_from);
    const DecodedHex decoded = decode_hex(digits, bytes);
    if (decoded.problem != LineProblem::None) {
        return decoded.problem;
    }
    const std::size_t size = digits.size() / 2;
    if (size < uncounted || size != uncounted + bytes[0]) {
        return LineProblem::WrongLength;
    }
    return decoded.sum == checksum_total ? LineProblem::None : LineProblem::BadChecksum;
}

}  // namespace bin2load
