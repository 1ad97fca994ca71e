// The fast writer must give exactly the bytes of the plain one-fprintf-per-
// line conversion, over enough random words to meet every digit and length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "loadfile/image_converter.hpp"
#include "reference/reference_converter.hpp"
#include "test_support.hpp"

namespace {

using namespace bin2load;
using test_support::w16;
using test_support::w32;
using test_support::w64;

struct IdentityCase {
    WordWidth width;
    std::uint32_t start_address;
};

void PrintTo(const IdentityCase& c, std::ostream* out)
{
    *out << "width " << width_in_bits(c.width) << " from " << std::hex << c.start_address;
}

class SameBytesAsBaseline : public testing::TestWithParam<IdentityCase> {};

TEST_P(SameBytesAsBaseline, OnARandomImage)
{
    // Several blocks, ending off a word boundary.
    const std::string image = test_support::random_bytes(5 * 65536 + 3, 42);
    // Both conversions read this one scratch file, so it is closed only after the reference has
    // run.
    std::FILE* input = test_support::scratch_file_holding(image);
    const std::string fast = test_support::written_text([&](OutputBuffer& output) {
        EXPECT_EQ(convert_image(input, output, GetParam().width, GetParam().start_address),
                  ConversionResult::Completed);
    });

    // The file is rewound so the reference conversion reads the image again from its first byte,
    // after convert_image has already read it.
    std::rewind(input);
    std::FILE* baseline_output = test_support::scratch_file();
    // The reference takes the width as a bit count, so it is given width_in_bits rather than the
    // WordWidth.
    reference::convert_with_fprintf(input, baseline_output, width_in_bits(GetParam().width),
                                    GetParam().start_address);
    const std::string baseline = test_support::read_all(baseline_output);
    std::fclose(baseline_output);
    std::fclose(input);

    // Sizes are compared first, so a mismatch reports two lengths. The comparison through
    // EXPECT_TRUE keeps gtest from printing both long texts on failure.
    ASSERT_EQ(fast.size(), baseline.size());
    EXPECT_TRUE(fast == baseline);
}

// Each width from zero, and from starts that are odd, mid-range, or near the top of the 32-bit
// range.
const IdentityCase identity_cases[] = {
    {w16, 0}, {w32, 0}, {w64, 0}, {w16, 0xFFF3}, {w32, 0x123456}, {w64, 0xFFFFF000},
};

INSTANTIATE_TEST_SUITE_P(Widths, SameBytesAsBaseline, testing::ValuesIn(identity_cases));

}  // namespace
