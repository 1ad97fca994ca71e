// Hex digits of text firmware: the decoder chosen for this processor gives
// the portable one's results, byte for byte, on every length and wherever a
// character that is no digit stands.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "loadfile/inputs/text_record.hpp"

namespace {

using namespace bin2load;

TEST(HexDigits, TheChosenDecoderGivesThePortableOnesResults)
{
    // Digits of both cases, and their neighbours on either side, and bytes
    // with the high bit set, which a signed compare could take for small.
    const std::string digits = "0123456789abcdefABCDEF";
    const std::string others = std::string("/:@G`g \x80\xB0\xC1\xE6\xFF", 13);
    std::mt19937 generator(7);
    for (std::size_t length = 0; length <= longest_record_line; ++length) {
        for (int round = 0; round < 8; ++round) {
            std::string text(length, '0');
            for (char& c : text) {
                c = digits[generator() % digits.size()];
            }
            // Half the rounds all digits; the others with one stray character.
            if (round % 2 == 1 && length > 0) {
                text[generator() % length] = others[generator() % others.size()];
            }
            SCOPED_TRACE(std::to_string(length) + " characters: " + text);
            std::array<unsigned char, record_bytes_room + 1> chosen{};
            std::array<unsigned char, record_bytes_room + 1> portable{};
            const DecodedHex fast = decode_hex(text, chosen.data());
            const DecodedHex plain = decode_hex_portable(text, portable.data());
            ASSERT_EQ(fast.problem, plain.problem);
            if (plain.problem == LineProblem::None) {
                ASSERT_EQ(fast.sum, plain.sum);
                ASSERT_EQ(chosen, portable);
            }
        }
    }
}

}  // namespace
