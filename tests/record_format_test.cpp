/*
 * Checks the record formatters against snprintf. format_record_portable is run for each word width
 * over edge words and 100000 random ones. Where BIN2LOAD_RECORD_SSE2 is defined,
 * format_record_sse2 must give the same bytes as the portable one. significant_hex_digits is
 * checked at the boundaries between digit counts.
 */
#include "loadfile/record_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bin2load;

struct Word {
    std::uint32_t address;
    std::uint64_t value;
};

// Edge values (letters, every digit count, all ones), then random ones.
std::vector<Word> probe_words(WordWidth width)
{
    const unsigned bits = width_in_bits(width);
    // Shifting a 64-bit one by 64 is undefined, so the 64-bit width takes all ones directly.
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    std::vector<Word> words = {{0, 0},
                               {9, 9},
                               {0xA, 0xA},
                               {0xF, 0xF},
                               {0x10, 0x10},
                               {0xFFFFFF, 0x9999999A},
                               {0x1000000, 0},
                               {0x7FFFFFFF, ~0u},
                               {0xFFFFFFFF, ~std::uint64_t{0}},
                               {0xABCDEF, 0x0123456789ABCDEF}};
    // Seeding with the width in bits gives each width its own sequence, the same on every run.
    std::mt19937_64 generator(bits);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = generator();
        // Short addresses as often as long ones.
        const auto address = static_cast<std::uint32_t>(bits >> (bits % 32));
        words.push_back({address, generator()});
    }
    for (Word& word : words) {
        // Values are cut to the width so that formatter and snprintf see the same word; e.g.
        // 0x0123456789ABCDEF at 16 bits becomes 0xCDEF.
        word.value &= mask;
    }
    return words;
}

std::string printed(WordWidth width, const Word& word)
{
    char line[40];
    if (width == WordWidth::Bits16) {
        std::snprintf(line, sizeof line, "%X   %.4X\n", word.address, unsigned(word.value));
    } else if (width == WordWidth::Bits32) {
        std::snprintf(line, sizeof line, "%X   %.8X\n", word.address, unsigned(word.value));
    } else {
        // %X takes an unsigned int, so a 64-bit value is printed as two 8-digit halves, high half
        // first.
        std::snprintf(line, sizeof line, "%X   %.8X%.8X\n", word.address,
                      unsigned(word.value >> 32), unsigned(word.value & 0xFFFFFFFF));
    }
    return line;
}

template <typename Format>
std::string formatted(Format format, WordWidth width, const Word& word)
{
    // The formatter writes into record_room bytes and returns the end of what it wrote. The line
    // is taken by that length, with no terminating null assumed.
    char room[record_room];
    const char* end = format(room, width, word.address, word.value);
    return std::string(room, static_cast<std::size_t>(end - room));
}

class RecordFormat : public testing::TestWithParam<WordWidth> {};

TEST_P(RecordFormat, PortableLinesMatchPrintf)
{
    for (const Word& word : probe_words(GetParam())) {
        ASSERT_EQ(formatted(format_record_portable, GetParam(), word), printed(GetParam(), word));
    }
}

#ifdef BIN2LOAD_RECORD_SSE2
TEST_P(RecordFormat, VectorLinesMatchPortableOnes)
{
    for (const Word& word : probe_words(GetParam())) {
        ASSERT_EQ(formatted(format_record_sse2, GetParam(), word),
                  formatted(format_record_portable, GetParam(), word));
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Widths, RecordFormat,
                         testing::Values(WordWidth::Bits16, WordWidth::Bits32, WordWidth::Bits64));

TEST(RecordFormat, SignificantDigitsHaveNoLeadingZeros)
{
    // Each pair is a value and its digit count; zero still takes one digit.
    const std::pair<std::uint32_t, unsigned> cases[] = {
        {0, 1},      {1, 1},        {0xF, 1},       {0x10, 2},      {0xFFF, 3},
        {0x1000, 4}, {0xFFFFFF, 6}, {0x1000000, 7}, {0xFFFFFFFF, 8}};
    for (const auto& [value, digits] : cases) {
        EXPECT_EQ(significant_hex_digits(value), digits) << value;
    }
}

}  // namespace
