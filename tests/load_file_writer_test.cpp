/*
 * Checks that the header and each record come out byte for byte as the load file shows them.
 * write_header is compared with the fixed header text, and write_record with a table of widths,
 * addresses and values. Many records are written across buffer refills, and one goes through an
 * OutputBuffer wrapped round a real stdio memory stream. written_text runs a lambda against an
 * OutputBuffer and returns the text it produced, which each test compares with what it expects.
 */
#include "loadfile/load_file_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "test_support.hpp"

namespace {

using namespace bin2load;
using test_support::w16;
using test_support::w32;
using test_support::w64;

using test_support::header;
using test_support::written_text;

TEST(Header, IsThreeFixedLines)
{
    EXPECT_EQ(written_text([](OutputBuffer& out) { write_header(out); }), header);
}

// One row of the table: the width, address and value given to write_record, and the whole line
// expected back, newline included.
struct RecordCase {
    WordWidth width;
    std::uint32_t address;
    std::uint64_t value;
    const char* line;
};

// gtest calls this to name a failing row. It drops the last character with strlen - 1, so every
// line in the table must be non-empty and end in its newline.
void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << width_in_bits(c.width) << " bits: " << std::string(c.line, std::strlen(c.line) - 1);
}

class Record : public testing::TestWithParam<RecordCase> {};

TEST_P(Record, IsAddressThreeSpacesValue)
{
    const RecordCase& c = GetParam();
    EXPECT_EQ(
        written_text([&](OutputBuffer& out) { write_record(out, c.width, c.address, c.value); }),
        c.line);
}

// The address is printed in upper-case hex with no leading zeros ("0" for zero). The value is
// padded to 4, 8 or 16 digits by width, with three spaces between them; e.g. 0x1A and 0xFF at 32
// bits give "1A   000000FF".
const RecordCase record_cases[] = {
    {w16, 0x1A, 0xFF, "1A   00FF\n"},
    {w32, 0x1A, 0xFF, "1A   000000FF\n"},
    {w64, 0x1A, 0xFF, "1A   00000000000000FF\n"},
    {w16, 0, 5, "0   0005\n"},
    {w32, 0, 0, "0   00000000\n"},
    {w16, 0x10, 0xABCD, "10   ABCD\n"},
    {w32, 0xFFFFFFFF, 0xDEADBEEF, "FFFFFFFF   DEADBEEF\n"},
    {w32, 0x1000000, 0x0A0B0C0D, "1000000   0A0B0C0D\n"},
    {w64, 0xF, 0x0102030405060708, "F   0102030405060708\n"},
    {w64, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, "FFFFFFFF   FFFFFFFFFFFFFFFF\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, Record, testing::ValuesIn(record_cases));

TEST(Record, LinesFollowOneAnotherAcrossBufferFlushes)
{
    // Enough lines to fill the buffer several times over.
    const std::uint32_t count = 3 * OutputBuffer::capacity / 10;
    std::string expected;
    char line[32];
    for (std::uint32_t address = 0; address < count; ++address) {
        // "%.4X" pads to four digits, and the mask keeps the value within 16 bits. Each line is at
        // least 9 bytes ("0   0000\n"), so the whole text is at least 2.7 times the buffer's
        // capacity.
        std::snprintf(line, sizeof line, "%X   %.4X\n", address, address & 0xFFFF);
        expected += line;
    }
    EXPECT_EQ(written_text([&](OutputBuffer& out) {
                  for (std::uint32_t address = 0; address < count; ++address) {
                      write_record(out, w16, address, address & 0xFFFF);
                  }
              }),
              expected);
}

TEST(Record, CanBeWrittenToAnyStdioStream)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no memory stream (open_memstream)";
#else
    // The buffer leaves the FILE's own buffering alone: a memory stream
    // breaks when that is taken from it.
    char* text = nullptr;
    std::size_t length = 0;
    // open_memstream sets text and length only as the stream is flushed or closed. The
    // OutputBuffer lives in the inner scope so that it is gone before the stream is closed.
    std::FILE* stream = open_memstream(&text, &length);
    {
        OutputBuffer output(stream);
        write_record(output, w32, 0xAB, 0x1234);
        EXPECT_TRUE(output.flush());
    }
    // Only after fclose do text and length hold the final bytes; the text must then be released
    // with free.
    ASSERT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(std::string(text, length), "AB   00001234\n");
    std::free(text);
#endif
}

}  // namespace
