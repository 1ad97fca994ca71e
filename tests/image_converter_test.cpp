/*
 * Checks convert_image against known load files by writing each image to a scratch file,
 * converting it into an OutputBuffer and comparing the captured text and result. Parameterised
 * cases cover the shared worked examples and edge cases of width, padding and address wrap;
 * separate tests count lines across 65536-byte blocks and check that read and write failures are
 * reported as such.
 */
#include "loadfile/image_converter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using namespace bin2load;
using test_support::w16;
using test_support::w32;
using test_support::w64;

using test_support::five_bytes;
using test_support::header;

struct Converted {
    ConversionResult result;
    std::string text;
};

Converted convert(const std::string& image, WordWidth width, std::uint32_t start_address)
{
    std::FILE* input = test_support::scratch_file_holding(image);
    Converted converted{};
    converted.text = test_support::written_text([&](OutputBuffer& output) {
        // The result is stored from inside the callback, so it is set only once written_text has
        // run the conversion.
        converted.result = convert_image(input, output, width, start_address);
    });
    std::fclose(input);
    return converted;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, so text ending in one yields no empty last line.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct ExampleCase {
    std::string image;
    WordWidth width;
    std::uint32_t start_address;
    std::string load_file;
};

// Names a case by size, width and start for gtest's messages instead of printing the raw image
// bytes.
void PrintTo(const ExampleCase& c, std::ostream* out)
{
    *out << c.image.size() << " bytes at width " << width_in_bits(c.width) << " from " << std::hex
         << c.start_address;
}

class Conversion : public testing::TestWithParam<ExampleCase> {};

TEST_P(Conversion, WritesTheExpectedLoadFile)
{
    const ExampleCase& c = GetParam();
    const Converted converted = convert(c.image, c.width, c.start_address);
    EXPECT_EQ(converted.result, ConversionResult::Completed);
    EXPECT_EQ(converted.text, c.load_file);
}

std::vector<ExampleCase> worked_example_cases()
{
    std::vector<ExampleCase> cases;
    for (const test_support::WorkedExample& example : test_support::worked_examples) {
        cases.push_back({five_bytes, example.width, example.start_address, example.load_file});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, Conversion, testing::ValuesIn(worked_example_cases()));

// Addresses are byte addresses divided by the word size: 0xFFFFFFFC / 4 is 0x3FFFFFFF, 0xFFFFFFFF
// / 2 truncates to 0x7FFFFFFF, 8 / 8 is 1. 16- and 32-bit words print their bytes in reverse
// order, 64-bit words in file order. Some expected texts begin with the header and others do not.
const ExampleCase edge_cases[] = {
    {"", w32, 0, header},
    {"", w64, 0x10, ""},
    // Whole words are not padded.
    {"\x01\x02\x03\x04", w32, 0, header + "0   04030201\n"},
    {std::string("\x00\x00", 2), w16, 1, "0   0000\n"},
    {"\x01\x02\x03\x04\x05\x06\x07\x08", w64, 8, "1   0102030405060708\n"},
    // Word addresses wrap through zero.
    {"\x01\x02\x03\x04\x05\x06\x07\x08", w32, 0xFFFFFFFC, "3FFFFFFF   04030201\n0   08070605\n"},
    {"\xFF\xFE", w16, 0xFFFFFFFF, "7FFFFFFF   FEFF\n"},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, Conversion, testing::ValuesIn(edge_cases));

// An image whose 16-bit words count up, so every record says where it came from.
std::string counting_image(std::size_t words)
{
    std::string image;
    for (std::size_t i = 0; i < words; ++i) {
        // Low byte first, so each 16-bit word holds its index; the index wraps past 0xFFFF.
        image.push_back(static_cast<char>(i & 0xFF));
        image.push_back(static_cast<char>((i >> 8) & 0xFF));
    }
    return image;
}

TEST(Conversion, ExactBlockMultipleIsNotPaddedAndAddressesRunOn)
{
    const Converted converted = convert(counting_image(65536), w16, 0x10);
    ASSERT_EQ(converted.result, ConversionResult::Completed);
    const std::vector<std::string> lines = lines_of(converted.text);
    ASSERT_EQ(lines.size(), 65536u);
    EXPECT_EQ(lines[32767], "8007   7FFF");
    // First word of the second block: (0x10 + 65536) / 2.
    EXPECT_EQ(lines[32768], "8008   8000");
    EXPECT_EQ(lines.back(), "10007   FFFF");
}

TEST(Conversion, OnlyTheFinalBlockIsPadded)
{
    // 65536 16-bit words are 131072 bytes, 16384 64-bit lines.
    std::string image = counting_image(2 * 65536 / 8 * 4);  // two whole blocks
    image += "\xAA\xBB\xCC";
    const Converted converted = convert(image, w64, 0);
    ASSERT_EQ(converted.result, ConversionResult::Completed);
    const std::vector<std::string> lines = lines_of(converted.text);
    // Three leading lines, one per whole 64-bit word, and one more for the 3 stray bytes.
    ASSERT_EQ(lines.size(), 3 + 2 * 65536 / 8 + 1);
    EXPECT_EQ(lines[3 + 8192], "2000   0080018002800380");  // 16-bit words 0x8000 on
    // The 3 leftover bytes are padded with five zero bytes at word 16384 = 0x4000.
    EXPECT_EQ(lines.back(), "4000   AABBCC0000000000");
}

TEST(Conversion, ReadFailureIsNotTheEndOfInput)
{
    if (test_support::on_windows) {
        GTEST_SKIP() << "Windows cannot open a folder as a file";
    }
    test_support::TempDir dir;
    // A directory opens but cannot be read.
    std::FILE* input = std::fopen(dir.path().c_str(), "rb");
    ASSERT_NE(input, nullptr);
    std::string text = test_support::written_text([&](OutputBuffer& output) {
        EXPECT_EQ(convert_image(input, output, w32, 0), ConversionResult::ReadFailed);
    });
    std::fclose(input);
    // The header is written before the first read fails, and the failure is reported instead of
    // being taken for an empty input.
    EXPECT_EQ(text, header);
}

TEST(Conversion, StopsAtTheFirstFailedWrite)
{
    if (test_support::on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    // Its load file is many times the size of the output buffer.
    const std::string image = test_support::random_bytes(16 * 65536, 7);
    std::FILE* input = test_support::scratch_file_holding(image);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    {
        OutputBuffer output(full);
        EXPECT_EQ(convert_image(input, output, w16, 0), ConversionResult::WriteFailed);
        // It gave up long before the end of the input.
        EXPECT_LT(std::ftell(input), static_cast<long>(image.size() / 2));
    }
    std::fclose(full);
    std::fclose(input);
}

}  // namespace
