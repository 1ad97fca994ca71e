/*
 * Table-driven tests of the two command-line argument readers. Each row pairs the typed text with
 * the value it must yield, or nullopt where it must be refused. gtest runs each TEST_P body once
 * per row, and PrintTo gives each case the quoted text as its name. A width is read as decimal and
 * checked against 16, 32 and 64. A start address is read as hex and kept modulo 2^32.
 */
#include "cli/arguments.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>

#include "test_support.hpp"

namespace {

using bin2load::read_start_address;
using bin2load::read_word_width;
using bin2load::WordWidth;
using test_support::w16;
using test_support::w32;
using test_support::w64;

// One row of the width table: the typed text and the width it must yield, or nullopt where it must
// be refused.
struct WidthCase {
    const char* text;
    std::optional<WordWidth> width;
};

// Names each case after its text in the test list.
void PrintTo(const WidthCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class WordWidthArgument : public testing::TestWithParam<WidthCase> {};

TEST_P(WordWidthArgument, IsReadAsDecimalAndChecked)
{
    EXPECT_EQ(read_word_width(GetParam().text), GetParam().width);
}

// Leading whitespace, a sign, leading zeros and trailing text are all accepted. Only 16, 32 and 64
// pass, so "0x20" stops at its 0 and is refused. 4294967328 is 2^32 + 32 and 18446744073709551648
// is 2^64 + 32, so truncating them would yield 32.
const WidthCase width_cases[] = {
    {"16", w16},
    {"32", w32},
    {"64", w64},
    {"32bit", w32},
    {"+64", w64},
    {" 16", w16},
    {"\t\n32", w32},
    {"064", w64},
    {"0x20", std::nullopt},
    {"-16", std::nullopt},
    {"8", std::nullopt},
    {"48", std::nullopt},
    {"abc", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"- 16", std::nullopt},
    {"16 ", w16},
    // Must not wrap around to 32 or 16.
    {"4294967328", std::nullopt},
    {"4294967312", std::nullopt},
    {"-4294967264", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"18446744073709551648", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, WordWidthArgument, testing::ValuesIn(width_cases));

struct AddressCase {
    const char* text;
    std::optional<std::uint32_t> address;
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class StartAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(StartAddress, IsReadAsHexModulo2To32)
{
    EXPECT_EQ(read_start_address(GetParam().text), GetParam().address);
}

// Hex with an optional 0x and sign, reduced modulo 2^32: "123456789" keeps its low eight digits,
// 0x23456789, and "-0x10" gives 2^32 - 16 = 0xFFFFFFF0. A "0x" with no hex digit after it is
// refused.
const AddressCase address_cases[] = {
    {"100", 0x100},
    {"0x100", 0x100},
    {"0X100", 0x100},
    {"100zz", 0x100},
    {"0", 0},
    {"00", 0},
    {"0x0", 0},
    {"aBcDeF", 0xABCDEF},
    {"  +ff", 0xFF},
    {"-1", 0xFFFFFFFF},
    {"-0x10", 0xFFFFFFF0},
    {"FFFFFFFF", 0xFFFFFFFF},
    {"123456789", 0x23456789},
    {"0x123456789abcdef01", 0xABCDEF01},
    {"zz", std::nullopt},
    {"0x", std::nullopt},
    {"0xg", std::nullopt},
    {"", std::nullopt},
    {"-", std::nullopt},
    {"x10", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, StartAddress, testing::ValuesIn(address_cases));

}  // namespace
