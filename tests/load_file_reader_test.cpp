/*
 * Checks read_line and read_text_encoding. read_line classifies one line of a load file against
 * the word width the caller expects. read_text_encoding tells from a file's first bytes whether it
 * is plain text, UTF-8 with its mark, or UTF-16. The line cases run as one parameterized test over
 * three tables: records as written by the converter or by hand, header and blank lines, and
 * refused lines. Each LineCase carries the kind expected and, for records or wrong digit counts,
 * the numbers read_line must report.
 */
#include "loadfile/load_file_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "test_support.hpp"

namespace {

using namespace bin2load;
using test_support::w16;
using test_support::w32;
using test_support::w64;

// word_address and value are compared only on Record rows, and value_digits only on
// WrongValueDigits rows; other rows leave them 0.
struct LineCase {
    const char* line;
    WordWidth width;
    LineKind kind;
    std::uint32_t word_address = 0;
    std::uint64_t value = 0;
    unsigned value_digits = 0;
};

// googletest finds this overload by argument lookup and uses it to name each parameter in failure
// output, width first.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << width_in_bits(c.width) << " bits: '" << c.line << "'";
}

class ReadLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, ReadsWhatTheLineIs)
{
    const LineCase& c = GetParam();
    const LineReading reading = read_line(c.line, c.width);
    EXPECT_EQ(reading.kind, c.kind);
    if (c.kind == LineKind::Record) {
        EXPECT_EQ(reading.word_address, c.word_address);
        EXPECT_EQ(reading.value, c.value);
    }
    if (c.kind == LineKind::WrongValueDigits) {
        EXPECT_EQ(reading.value_digits, c.value_digits);
    }
}

// The highest addresses taken are 7FFFFFFF, 3FFFFFFF and FFFFFFF for 16, 32 and 64 bits, each the
// last word whose bytes all lie below 2^32. The value has 4, 8 or 16 digits for those widths.
// Either letter case, tabs, extra blanks and one trailing CR are all read.
INSTANTIATE_TEST_SUITE_P(Records, ReadLine,
                         testing::Values(
                             // As the converter writes them.
                             LineCase{"0   0201", w16, LineKind::Record, 0, 0x0201},
                             LineCase{"1A   000000FF", w32, LineKind::Record, 0x1A, 0xFF},
                             LineCase{"FFFFFFF   0102030405060708", w64, LineKind::Record,
                                      0xFFFFFFF, 0x0102030405060708},
                             LineCase{"7FFFFFFF   FFFF", w16, LineKind::Record, 0x7FFFFFFF, 0xFFFF},
                             LineCase{"3FFFFFFF   FFFFFFFF", w32, LineKind::Record, 0x3FFFFFFF,
                                      0xFFFFFFFF},
                             // As people and other tools leave them.
                             LineCase{"1a   00ff", w16, LineKind::Record, 0x1A, 0xFF},
                             LineCase{"0000001A\t00Ff", w16, LineKind::Record, 0x1A, 0xFF},
                             LineCase{"1A \t  00FF  \t", w16, LineKind::Record, 0x1A, 0xFF},
                             LineCase{"  \t1A   00FF", w16, LineKind::Record, 0x1A, 0xFF},
                             LineCase{"1A   00FF\r", w16, LineKind::Record, 0x1A, 0xFF},
                             LineCase{"1A 00FF \r", w16, LineKind::Record, 0x1A, 0xFF}));

// A header starts with $ in the first column, $ alone included. A blank line is empty, a lone CR,
// or only blanks and tabs.
INSTANTIATE_TEST_SUITE_P(
    OtherLines, ReadLine,
    testing::Values(LineCase{"$INSTANCE u_ddr4qt__u_ddr_sp2ck", w32, LineKind::Header},
                    LineCase{"$", w16, LineKind::Header},
                    LineCase{"$ADDRESS   0    3fffff\r", w64, LineKind::Header},
                    LineCase{"", w32, LineKind::Blank}, LineCase{"\r", w32, LineKind::Blank},
                    LineCase{" \t ", w32, LineKind::Blank}));

// A value with the wrong digit count is WrongValueDigits with its count, not NotARecord, so the
// load can report the width it fits. 80000000 at 16 bits is AddressTooLarge because 0x80000000 × 2
// is 2^32.
INSTANTIATE_TEST_SUITE_P(
    Refused, ReadLine,
    testing::Values(LineCase{"1G   00FF", w16, LineKind::NotARecord},      // not a hex digit
                    LineCase{"1A   00FG", w16, LineKind::NotARecord},      // nor here
                    LineCase{"1A", w16, LineKind::NotARecord},             // no value
                    LineCase{"1A   ", w16, LineKind::NotARecord},          // no value either
                    LineCase{"1A00FF", w16, LineKind::NotARecord},         // nothing between them
                    LineCase{"1A   00FF   x", w16, LineKind::NotARecord},  // text after the value
                    LineCase{"1A   00FF 0001", w16, LineKind::NotARecord},
                    LineCase{"1A   00FF\r\r", w16, LineKind::NotARecord},
                    LineCase{"1A   0x00FF", w16, LineKind::NotARecord},
                    LineCase{"-1   00FF", w16, LineKind::NotARecord},
                    LineCase{"000000001   00FF", w16, LineKind::NotARecord},  // nine address digits
                    LineCase{"# 1A   00FF", w16, LineKind::NotARecord},
                    LineCase{" $RADIX    HEX", w16,
                             LineKind::NotARecord},  // a header line begins with $
                    LineCase{"1A   000000FF", w16, LineKind::WrongValueDigits, 0, 0, 8},
                    LineCase{"1A   00FF", w64, LineKind::WrongValueDigits, 0, 0, 4},
                    LineCase{"1A   0000000000000000FF", w64, LineKind::WrongValueDigits, 0, 0, 18},
                    LineCase{"1A   FF", w32, LineKind::WrongValueDigits, 0, 0, 2},
                    LineCase{"80000000   0000", w16, LineKind::AddressTooLarge},
                    LineCase{"40000000   00000000", w32, LineKind::AddressTooLarge},
                    LineCase{"20000000   0000000000000000", w64, LineKind::AddressTooLarge},
                    LineCase{"FFFFFFFF   0000", w16, LineKind::AddressTooLarge}));

// EF BB BF alone is enough for Utf8Marked, but its first two bytes are not. FF FE, FE FF, or NUL
// and non-NUL alternating over the first four bytes mean Utf16. Four NULs, or a character followed
// by three NULs, stay Plain.
TEST(ReadTextEncoding, TellsUtf16AndTheUtf8MarkFromTheFirstBytes)
{
    using namespace std::string_literals;
    const struct {
        std::string sample;
        TextEncoding encoding;
    } cases[] = {
        {"0   0", TextEncoding::Plain},
        {"", TextEncoding::Plain},
        {"0", TextEncoding::Plain},
        {"\xEF\xBB\xBF"
         "0",
         TextEncoding::Utf8Marked},
        {"\xEF\xBB\xBF", TextEncoding::Utf8Marked},
        {"\xEF\xBB", TextEncoding::Plain},
        {"\xFF\xFE"
         "0\0"s,
         TextEncoding::Utf16},
        {"\xFE\xFF\0"
         "0"s,
         TextEncoding::Utf16},
        {"\xFF\xFE"s, TextEncoding::Utf16},
        {"0\0 \0"s, TextEncoding::Utf16},
        {"\0"
         "0\0 "s,
         TextEncoding::Utf16},
        // Not text of two characters in UTF-16: read, and refused as no record.
        {"\0\0\0\0"s, TextEncoding::Plain},
        {"0\0\0\0"s, TextEncoding::Plain},
        {"\xC3\xA9"
         "0 "s,
         TextEncoding::Plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sample));
        EXPECT_EQ(read_text_encoding(c.sample), c.encoding);
    }
}

}  // namespace
