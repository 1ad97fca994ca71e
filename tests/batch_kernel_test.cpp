// Every batch kernel, the record path among them, must write exactly what the
// reference conversion writes.
#include "loadfile/kernels/batch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loadfile/image_converter.hpp"
#include "loadfile/kernels/read_batch.hpp"
#include "reference/reference_converter.hpp"
#include "test_support.hpp"

namespace {

using namespace bin2load;

struct KernelCase {
    const BatchKernel* kernel;
    WordWidth width;
};

void PrintTo(const KernelCase& c, std::ostream* out)
{
    *out << c.kernel->name << " at width " << width_in_bits(c.width);
}

std::vector<KernelCase> kernel_cases()
{
    std::vector<KernelCase> cases;
    for (const BatchKernel* kernel : batch_kernels()) {
        for (WordWidth width : all_word_widths) {
            cases.push_back({kernel, width});
        }
    }
    return cases;
}

std::string converted(const std::string& image, WordWidth width, std::uint32_t start_address,
                      const BatchKernel& kernel)
{
    std::FILE* input = test_support::scratch_file_holding(image);
    const std::string text = test_support::written_text([&](OutputBuffer& output) {
        EXPECT_EQ(convert_image(input, output, width, start_address, kernel),
                  ConversionResult::Completed);
    });
    std::fclose(input);
    return text;
}

class BatchKernelMatchesRecords : public testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override
    {
        if (!GetParam().kernel->runs_here()) {
            GTEST_SKIP() << "this machine cannot run the " << GetParam().kernel->name << " kernel";
        }
    }

    // Compares the kernel's load file of `image` with the reference's.
    void expect_same(const std::string& image, std::uint32_t start_address)
    {
        const KernelCase& c = GetParam();
        const std::string expected =
            test_support::reference_load_file(image, c.width, start_address);
        const std::string actual = converted(image, c.width, start_address, *c.kernel);
        ASSERT_EQ(actual.size(), expected.size())
            << image.size() << " bytes from " << std::hex << start_address;
        ASSERT_TRUE(actual == expected)
            << image.size() << " bytes from " << std::hex << start_address;
    }
};

TEST_P(BatchKernelMatchesRecords, AtEveryLengthAndStartAddress)
{
    const unsigned size = word_size(GetParam().width);
    const std::string image = test_support::random_bytes(40 * 16 * 8 + 7, 5);
    for (std::uint32_t start : {0x0u, 0x3u, 0x100u, 0xFFFF0000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        // Ending at every word of a batch, and within a word.
        for (std::size_t words = 40 * 16; words < 41 * 16; ++words) {
            expect_same(image.substr(0, words * size), start);
        }
        expect_same(image.substr(0, 40 * 16 * size + 1), start);
    }
}

TEST_P(BatchKernelMatchesRecords, AcrossBlocks)
{
    // Blocks hold 65,536 bytes; the second one starts mid-batch when the
    // start address is not a multiple of 16 words.
    const std::string image = test_support::random_bytes(3 * 65536 + 5, 6);
    for (std::uint32_t start : {0x0u, 0x3u, 0x28u, 0xFFFFFFF0u}) {
        expect_same(image, start);
    }
}

TEST_P(BatchKernelMatchesRecords, WhereAddressesGrowADigitAndWrap)
{
    const unsigned size = word_size(GetParam().width);
    const std::string image = test_support::random_bytes(200 * size, 7);
    // A hundred words either side of 16, 256, ... 16^7 words, and of the wrap.
    for (std::uint64_t power = 16; power <= (std::uint64_t{1} << 32) / size; power *= 16) {
        const auto start = static_cast<std::uint32_t>((power - 100) * size);
        expect_same(image, start);
        expect_same(image, start + 1);  // not on a word boundary
    }
    expect_same(image, static_cast<std::uint32_t>(0 - 100 * size));
}

TEST_P(BatchKernelMatchesRecords, StaysWithinItsRoom)
{
    // The longest lines: eight address digits, in both batches.
    const KernelCase& c = GetParam();
    const unsigned size = word_size(c.width);
    const std::string image = test_support::random_bytes(2 * batch_words * size, 8);
    const std::uint32_t first_address = 0xFFFFFFFFu / size - 31;  // the last two batches
    const std::size_t room = 2 * batch_room + kernel_slack;
    std::vector<char> text(room + 64, '#');
    const char* end =
        c.kernel->format(text.data(), c.width, reinterpret_cast<const unsigned char*>(image.data()),
                         first_address, 2);
    const std::size_t line_length = 8 + 3 + 2 * size + 1;
    EXPECT_EQ(end, text.data() + 2 * batch_words * line_length);
    EXPECT_EQ(std::string(text.data() + room, 64), std::string(64, '#'));
}

// What a kernel wrote, the same kernel reads back through the fast path
// whole: every batch taken, none left to the plain reader, the words exact.
// The text lies in a buffer of its own length, so that a read past it shows
// under the address sanitizer.
TEST_P(BatchKernelMatchesRecords, ReadsBackWhatItWrites)
{
    const KernelCase& c = GetParam();
    const unsigned size = word_size(c.width);
    constexpr std::size_t batches = 5;
    const std::string image = test_support::random_bytes(batches * batch_words * size, 9);
    const auto* words = reinterpret_cast<const unsigned char*>(image.data());
    // Addresses of every digit count, across a new digit, and across the wrap.
    const std::uint32_t last_batch = word_address_mask(c.width) & ~std::uint32_t{batch_words - 1};
    for (std::uint32_t first_address :
         {0x0u, 0x10u, 0xF0u, 0xFE0u, 0x12340u, 0xFFFE0u, 0xABCDE0u, 0x0FFFFFE0u, 0x1FFFFFE0u,
          0x3FFFFFE0u, last_batch - 2 * std::uint32_t{batch_words}}) {
        first_address &= word_address_mask(c.width);
        SCOPED_TRACE(testing::Message() << std::hex << first_address);
        std::vector<char> room(batches * batch_room + kernel_slack);
        char* end = c.kernel->format(room.data(), c.width, words, first_address, batches);
        const std::vector<char> text(room.data(), end);
        std::vector<unsigned char> read_words(most_batches_read * batch_words * size);
        const BatchesRead read = read_batches({text.data(), text.size()}, c.width, first_address,
                                              batches, read_words.data(), *c.kernel);
        EXPECT_EQ(read.batches, batches);
        EXPECT_EQ(read.length, text.size());
        EXPECT_EQ(std::memcmp(image.data(), read_words.data(), image.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BatchKernelMatchesRecords, testing::ValuesIn(kernel_cases()),
                         [](const testing::TestParamInfo<KernelCase>& info) {
                             return std::string(info.param.kernel->name) + "_" +
                                    std::to_string(width_in_bits(info.param.width));
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BatchKernelMatchesRecords);

}  // namespace
