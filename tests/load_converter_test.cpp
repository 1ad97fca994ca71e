/*
 * Checks convert_load_file directly, with no process: each load file is given as text, fed through
 * a temporary FILE, and the bytes the converter writes to an OutputBuffer are captured with its
 * LoadResult. Most tests go through the batch kernel the program would choose. One test compares
 * every kernel this machine runs against the line-by-line reader, which a null kernel selects, on
 * good files and on randomly changed ones. Refused files are listed as parameter cases that check
 * the ending, the line number and, where it applies, the digit count.
 */
#include "loadfile/load_converter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>

#include "reference/reference_converter.hpp"
#include "test_support.hpp"

namespace {

using namespace bin2load;
using test_support::header;
using test_support::w16;
using test_support::w32;
using test_support::w64;

// What one conversion returns: how it ended, and the bytes it wrote.
struct Loaded {
    LoadResult result;
    std::string image;
};

// Loads through the batches of `kernel` where they match, or line by line
// when it is null.
Loaded load(const std::string& load_file, WordWidth width, std::uint32_t start_address,
            const BatchKernel* kernel)
{
    // The text goes into a temporary FILE so the converter reads it as it would any file; the file
    // is closed once the conversion is done.
    std::FILE* input = test_support::scratch_file_holding(load_file);
    Loaded loaded{};
    // written_text hands the lambda an OutputBuffer and returns what was written to it, so the
    // result has to be kept from inside the lambda.
    loaded.image = test_support::written_text([&](OutputBuffer& output) {
        loaded.result = convert_load_file(input, output, width, start_address, kernel);
    });
    std::fclose(input);
    return loaded;
}

Loaded load(const std::string& load_file, WordWidth width, std::uint32_t start_address)
{
    // The kernel the converter would pick on this machine.
    return load(load_file, width, start_address, &chosen_batch_kernel());
}

std::string padded(std::string image, WordWidth width)
{
    // Rounds up to whole words: at width 32, 13 bytes become 16.
    image.resize((image.size() + word_size(width) - 1) / word_size(width) * word_size(width));
    return image;
}

TEST(LoadConversion, UndoesTheImageConverterAtEveryWidthAndStartAddress)
{
    // Several reads of the load file, a partial last word at every width.
    const std::string image = test_support::random_bytes(3 * 65536 + 13, 7);
    for (WordWidth width : all_word_widths) {
        // Unaligned starts, 3 and FFFFFFFF, are included, and so are starts near the top, where
        // the addresses wrap.
        for (std::uint32_t start : {0u, 3u, 0x100u, 0x7FFFFFFEu, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message()
                         << width_in_bits(width) << " bits from " << std::hex << start);
            const Loaded loaded =
                load(test_support::reference_load_file(image, width, start), width, start);
            EXPECT_EQ(loaded.result.ending, LoadEnding::Completed);
            EXPECT_TRUE(loaded.image == padded(image, width)) << loaded.image.size() << " bytes";
        }
    }
}

TEST(LoadConversion, WorkedExamples)
{
    for (const test_support::WorkedExample& example : test_support::worked_examples) {
        const Loaded loaded = load(example.load_file, example.width, example.start_address);
        EXPECT_EQ(loaded.result.ending, LoadEnding::Completed);
        EXPECT_EQ(loaded.image, padded(test_support::five_bytes, example.width));
    }
}

TEST(LoadConversion, WrappedAddressesGoOnAfterTheTop)
{
    // Width 32 from FFFFFFF8: the words at 3FFFFFFE and 3FFFFFFF, then 0 and 1.
    const Loaded loaded = load("3FFFFFFE   04030201\n3FFFFFFF   08070605\n0   0C0B0A09\n"
                               "1   000000FF\n",
                               w32, 0xFFFFFFF8);
    // FFFFFFF8 divided by 4 is word 3FFFFFFE, so two words reach the top and the next two wrap
    // around to 0 and 1.
    EXPECT_EQ(loaded.result.ending, LoadEnding::Completed);
    // The length 16 is given because the literal holds zero bytes, and a plain C string would end
    // at the first of them.
    EXPECT_EQ(loaded.image, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\xFF"
                                        "\x00\x00\x00",
                                        16));
}

TEST(LoadConversion, AcceptsLoadFilesAsPeopleLeaveThem)
{
    // Value 04030201 gives the bytes 01 02 03 04, and A0000005 gives 05 00 00 A0.
    const std::string expected("\x01\x02\x03\x04\x05\x00\x00\xA0", 8);
    for (const char* text : {
             "$INSTANCE x\r\n$RADIX    HEX\r\n0   04030201\r\n1   A0000005\r\n",  // CR LF
             "0   04030201\n1   A0000005",                                        // no last LF
             "00000000\t04030201\n001 \t a0000005\n",  // leading zeros, tabs, lower case
             "\n0   04030201\n\n\n1   A0000005\n\n",   // blank lines
             "$A\n\n$B\n0   04030201\n  \n1   A0000005\n",
         }) {
        SCOPED_TRACE(text);
        const Loaded loaded = load(text, w32, 0);
        EXPECT_EQ(loaded.result.ending, LoadEnding::Completed);
        EXPECT_EQ(loaded.image, expected);
    }
    // Header lines before the records, whatever the start address.
    const Loaded shifted = load("$INSTANCE x\n40   04030201\n41   A0000005\n", w32, 0x100);
    // Start 100 at width 32 is word 40, so records 40 and 41 give the same image as records 0 and
    // 1 do from start 0.
    EXPECT_EQ(shifted.result.ending, LoadEnding::Completed);
    EXPECT_EQ(shifted.image, expected);
}

TEST(LoadConversion, SkipsAUtf8ByteOrderMark)
{
    const Loaded loaded = load("\xEF\xBB\xBF"
                               "0   0201\n\xEF\xBB\xBF",
                               w16, 0);
    EXPECT_EQ(loaded.result.ending, LoadEnding::NotARecord);  // only at the start
    EXPECT_EQ(loaded.result.line_number, 2u);
    for (const char* text : {"\xEF\xBB\xBF"
                             "0   0201\r\n",
                             "\xEF\xBB\xBF$RADIX HEX\n0 0201"}) {
        // The mark may also stand before a header line, and single spaces and a missing last
        // newline are accepted after it.
        const Loaded marked = load(text, w16, 0);
        EXPECT_EQ(marked.result.ending, LoadEnding::Completed);
        EXPECT_EQ(marked.image, "\x01\x02");
    }
    // A mark alone is an empty file.
    EXPECT_EQ(load("\xEF\xBB\xBF", w16, 0).result.ending, LoadEnding::Completed);
}

TEST(LoadConversion, TheFirstRecordMayStandPastTheStartAddress)
{
    // Not word-aligned: the start's word is 40, which the first record may be.
    const Loaded aligned = load("40   04030201\n", w32, 0x103);
    // Start 103 divided by 4 rounds down to word 40, so the image begins at the record's first
    // byte, not at byte 3 of it.
    EXPECT_EQ(aligned.result.ending, LoadEnding::Completed);
    EXPECT_EQ(aligned.image, "\x01\x02\x03\x04");
    // Start 100 is word 40, and record 42 is two words later, so the image opens with eight zero
    // bytes.
    const Loaded later = load("42   04030201\n", w32, 0x100);
    EXPECT_EQ(later.result.ending, LoadEnding::Completed);
    EXPECT_EQ(later.image, std::string(8, '\0') + "\x01\x02\x03\x04");
    const LoadResult below = load("$H\n3F   04030201\n", w32, 0x100).result;
    EXPECT_EQ(below.ending, LoadEnding::StartPastFirstRecord);
    EXPECT_EQ(below.line_number, 2u);
    EXPECT_EQ(below.word_address, 0x3Fu);
}

TEST(LoadConversion, EmptyLoadFilesGiveEmptyImages)
{
    // Nothing at all, a lone newline, and a header alone.
    for (const std::string& text : {std::string(), std::string("\n"), header}) {
        const Loaded loaded = load(text, w64, 0);
        EXPECT_EQ(loaded.result.ending, LoadEnding::Completed);
        EXPECT_EQ(loaded.image, "");
    }
}

TEST(LoadConversion, GapsHoldZeroBytes)
{
    // A short gap, one long enough to be a hole, and a first record past 0.
    const Loaded loaded = load("2   0201\n5   0403\n10005   0605\n", w16, 0);
    // Word 2 lies at byte 4, word 5 at byte 10 and word 10005 at byte 2000A; every other byte is
    // zero.
    EXPECT_EQ(loaded.result.ending, LoadEnding::Completed);
    std::string expected(0x10005 * 2 + 2, '\0');
    expected.replace(4, 2, "\x01\x02");
    expected.replace(10, 2, "\x03\x04");
    expected.replace(0x10005 * 2, 2, "\x05\x06");
    EXPECT_TRUE(loaded.image == expected) << loaded.image.size() << " bytes";
}

TEST(LoadConversion, ALineLongerThanAnyRecordIsRefused)
{
    const std::string long_line = "0   0201\n" + std::string(1 << 20, ' ') + "1   0403\n";
    const Loaded loaded = load(long_line, w16, 0);
    EXPECT_EQ(loaded.result.ending, LoadEnding::NotARecord);
    EXPECT_EQ(loaded.result.line_number, 2u);
}

// The fast path reads what the plain reader reads and refuses what it
// refuses, through every kernel this machine runs: load files as the
// converter writes them, and the same with one byte changed anywhere.
TEST(LoadConversion, BatchesReadWhatThePlainReaderReads)
{
    const std::string image = test_support::random_bytes(40000, 17);
    // The seed is fixed, so the same bytes are changed on every run.
    std::mt19937 generator(2026);
    for (const BatchKernel* kernel : batch_kernels()) {
        // A kernel built for instructions this processor lacks is skipped.
        if (!kernel->runs_here()) {
            continue;
        }
        for (WordWidth width : all_word_widths) {
            for (std::uint32_t start : {0u, 0x1F0u, 0xFFFFFF00u}) {
                SCOPED_TRACE(testing::Message() << kernel->name << ", " << width_in_bits(width)
                                                << " bits from " << std::hex << start);
                const std::string text = test_support::reference_load_file(image, width, start);
                // A null kernel selects the line-by-line reader, which serves as the reference for
                // the fast path.
                const Loaded plain = load(text, width, start, nullptr);
                const Loaded fast = load(text, width, start, kernel);
                EXPECT_EQ(fast.result.ending, LoadEnding::Completed);
                // The two readers must agree with each other and with the padded original.
                EXPECT_TRUE(fast.image == plain.image && plain.image == padded(image, width));
                for (int change = 0; change < 40; ++change) {
                    std::string changed = text;
                    const std::size_t at = generator() % changed.size();
                    // The index runs from 0 to 8, and index 8 is the literal's terminating NUL, so
                    // a zero byte is among the replacements; a change may also leave the byte as
                    // it was.
                    changed[at] = "0aF \n\r$x"[generator() % 9];
                    const Loaded plain_changed = load(changed, width, start, nullptr);
                    const Loaded fast_changed = load(changed, width, start, kernel);
                    // The changed position is printed so a disagreement can be found again.
                    EXPECT_EQ(fast_changed.result.ending, plain_changed.result.ending) << at;
                    EXPECT_EQ(fast_changed.result.line_number, plain_changed.result.line_number);
                    EXPECT_TRUE(fast_changed.image == plain_changed.image) << at;
                }
            }
        }
    }
}

struct RefusedCase {
    const char* text;
    WordWidth width;
    std::uint32_t start_address;
    LoadEnding ending;
    std::uint64_t line_number;
    // Defaults to 0 for endings that do not count a value's digits.
    unsigned value_digits = 0;
};

// GoogleTest finds this through argument-dependent lookup and uses it to name each case by its
// width and text in the test output.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << width_in_bits(c.width) << " bits: '" << c.text << "'";
}

class RefusedLoadFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLoadFile, StopsAtTheLineWithWhatIsWrong)
{
    const RefusedCase& c = GetParam();
    // Each case runs through the kernel the converter would choose.
    const LoadResult result = load(c.text, c.width, c.start_address).result;
    EXPECT_EQ(result.ending, c.ending);
    EXPECT_EQ(result.line_number, c.line_number);
    EXPECT_EQ(result.value_digits, c.value_digits);
}

INSTANTIATE_TEST_SUITE_P(
    LoadConversion, RefusedLoadFile,
    testing::Values(
        RefusedCase{"$H\n0   0201\n1   04G3\n", w16, 0, LoadEnding::NotARecord, 3},
        RefusedCase{"0   0201\n1\n", w16, 0, LoadEnding::NotARecord, 2},
        RefusedCase{"0   0201 0403\n", w16, 0, LoadEnding::NotARecord, 1},
        RefusedCase{"0   0201\r\n\r\n123456789   0403\r\n", w16, 0, LoadEnding::NotARecord, 3},
        RefusedCase{"0   0201\nxyz", w16, 0, LoadEnding::NotARecord, 2},  // no last LF
        RefusedCase{"0   00000201\n", w16, 0, LoadEnding::WrongValueDigits, 1, 8},
        RefusedCase{"0   04030201\n1   0000000000000005\n", w32, 0, LoadEnding::WrongValueDigits, 2,
                    16},
        RefusedCase{"0   123\n", w64, 0, LoadEnding::WrongValueDigits, 1, 3},
        RefusedCase{"0   0201\n80000000   0403\n", w16, 0, LoadEnding::AddressTooLarge, 2},
        RefusedCase{"40000000   00000000\n", w32, 0x100, LoadEnding::AddressTooLarge, 1},
        RefusedCase{"1   0201\n0   0403\n", w16, 0, LoadEnding::OutOfOrder, 2},
        RefusedCase{"1   0201\n1   0403\n", w16, 0, LoadEnding::OutOfOrder, 2},  // repeated
        // From FFFFFFF8 at width 32, word 0 lies after 3FFFFFFF, not before it.
        RefusedCase{"3FFFFFFF   00000000\n0   00000000\n3FFFFFFF   00000000\n", w32, 0xFFFFFFF8,
                    LoadEnding::OutOfOrder, 3},
        // A first record below the start address's word address: the start is wrong.
        RefusedCase{"$H\n0   0201\n", w16, 2, LoadEnding::StartPastFirstRecord, 2},
        RefusedCase{"0   00000000\n1   00000000\n", w32, 0xFFFFFFF8,
                    LoadEnding::StartPastFirstRecord, 1},
        RefusedCase{"\xFF\xFE"
                    "0\0 \0",
                    w16, 0, LoadEnding::Utf16Text, 0},
        RefusedCase{"\xFE\xFF\0"
                    "0\0 ",
                    w16, 0, LoadEnding::Utf16Text, 0},
        RefusedCase{"0   0201\n$RADIX    HEX\n1   0403\n", w16, 0, LoadEnding::HeaderAmongRecords,
                    2}));

}  // namespace
