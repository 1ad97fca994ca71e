// The batch kernel for every aarch64 processor: Advanced SIMD is part of the
// architecture. Table lookups turn the nibbles of sixteen bytes into their
// digits at once; then a line is three stores and no other work: the
// terminator of the line before with the high address digits, which all
// sixteen lines share; the last address digit with the three spaces; the
// value digits, straight from their register. Reading back, sixteen digits
// from one to four lines are made bytes at a time.
#include "loadfile/kernels/batch.hpp"

#ifdef BIN2LOAD_KERNEL_NEON

#include <arm_neon.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "loadfile/kernels/batch_loop.hpp"
#include "loadfile/line_terminator.hpp"
#include "loadfile/record_format.hpp"

namespace bin2load {

namespace {

constexpr char terminator = line_terminator[0];

// The hex digits of sixteen bytes, each byte's high nibble first: bytes 0 to
// 7 give `first`, 8 to 15 `second`.
struct HexDigitsNeon {
    uint8x16_t first;
    uint8x16_t second;
};

HexDigitsNeon hex_digits_neon(uint8x16_t bytes)
{
    const uint8x16_t hex = vld1q_u8(reinterpret_cast<const std::uint8_t*>("0123456789ABCDEF"));
    const uint8x16_t high = vqtbl1q_u8(hex, vshrq_n_u8(bytes, 4));
    const uint8x16_t low = vqtbl1q_u8(hex, vandq_u8(bytes, vdupq_n_u8(0x0F)));
    return {vzip1q_u8(high, low), vzip2q_u8(high, low)};
}

// Stores the value digits of word `j` of `digits` at `out`.
template <WordWidth width, int j>
void put_value_digits(char* out, uint8x16_t digits)
{
    if constexpr (width == WordWidth::Bits16) {
        vst1q_lane_u32(reinterpret_cast<std::uint32_t*>(out), vreinterpretq_u32_u8(digits), j);
    } else if constexpr (width == WordWidth::Bits32) {
        vst1q_lane_u64(reinterpret_cast<std::uint64_t*>(out), vreinterpretq_u64_u8(digits), j);
    } else {
        vst1q_u8(reinterpret_cast<std::uint8_t*>(out), digits);
    }
}

struct NeonStep {
    // Inlined into the loop over batches, which has nothing else to do.
    template <WordWidth width>
    [[gnu::always_inline]] static char* format_batch(char* out, const unsigned char* words,
                                                     std::uint32_t first_address)
    {
        const unsigned address_digits = significant_hex_digits(first_address);
        // The address digits all lines share, as the first bytes of a 64-bit
        // word; the last one is written over by the line. Each line ends with
        // its terminator followed by the next line's shared digits, in one
        // store; the last one's lie past the text, in the kernel's slack.
        const std::uint64_t shared = shared_address_digits(first_address, address_digits);
        const std::uint64_t terminator_and_shared =
            shared << 8 | static_cast<unsigned char>(terminator);
        const std::size_t line_length = address_digits + 3 + value_digits(width) + 1;

        // Writes line k but its shared digits, its value digits those of
        // word j of `digits`: three stores and no arithmetic on vectors.
        const auto put_line = [&](std::size_t k, uint8x16_t digits, auto j) {
            std::memcpy(out + address_digits - 1, &line_starts[k], sizeof line_starts[k]);
            put_value_digits<width, decltype(j)::value>(out + address_digits + 3, digits);
            out += line_length;
            std::memcpy(out - 1, &terminator_and_shared, sizeof terminator_and_shared);
        };
        // The lines of the words in one register of digits.
        constexpr std::size_t per_register = 16 / value_digits(width);
        const auto put_lines = [&]<std::size_t... j>(std::size_t first_line, uint8x16_t digits,
                                                     std::index_sequence<j...>)
        {
            (put_line(first_line + j, digits, std::integral_constant<int, j>{}), ...);
        };

        constexpr std::size_t per_load = 16 / word_size(width);
        std::memcpy(out, &shared, sizeof shared);
        // Straight-line code: the loop counters would cost as much as a line.
#pragma GCC unroll 16
        for (std::size_t k = 0; k < batch_words; k += per_load) {
            uint8x16_t bytes = vld1q_u8(words + k * word_size(width));
            // 16- and 32-bit words are little-endian: most significant byte first.
            if constexpr (width == WordWidth::Bits16) {
                bytes = vrev16q_u8(bytes);
            } else if constexpr (width == WordWidth::Bits32) {
                bytes = vrev32q_u8(bytes);
            }
            const HexDigitsNeon digits = hex_digits_neon(bytes);
            put_lines(k, digits.first, std::make_index_sequence<per_register>{});
            put_lines(k + per_register, digits.second, std::make_index_sequence<per_register>{});
        }
        return out;
    }

    template <WordWidth width>
    static void decode_batch(unsigned char* words, const char* text, unsigned address_digits);
};

// Reading back: sixteen value digits are gathered into a register from one,
// two or four lines and made into eight bytes, which are reversed within
// each 16- or 32-bit word and stored.

// The sixteen value digits of the lines from the one whose value is at
// `value` on, as many lines as they take.
template <WordWidth width>
uint8x16_t sixteen_digits(const char* value, std::size_t line_length)
{
    if constexpr (width == WordWidth::Bits16) {
        std::uint32_t lines[4];
        for (std::size_t k = 0; k < 4; ++k) {
            std::memcpy(&lines[k], value + k * line_length, sizeof lines[k]);
        }
        return vreinterpretq_u8_u32(vld1q_u32(lines));
    } else if constexpr (width == WordWidth::Bits32) {
        std::uint64_t lines[2];
        for (std::size_t k = 0; k < 2; ++k) {
            std::memcpy(&lines[k], value + k * line_length, sizeof lines[k]);
        }
        return vreinterpretq_u8_u64(vld1q_u64(lines));
    } else {
        return vld1q_u8(reinterpret_cast<const std::uint8_t*>(value));
    }
}

// The eight bytes that sixteen hex digits spell, in the order spelled. Right
// for 0-9 and A-F; anything else gives some bytes, which the check against
// the kernel's text refuses.
uint8x8_t spelled_bytes(uint8x16_t digits)
{
    // Letters have bit 6 set and need 9 more than their low nibble.
    const uint8x16_t letters = vandq_u8(vshrq_n_u8(digits, 6), vdupq_n_u8(1));
    const uint16x8_t nibbles =
        vreinterpretq_u16_u8(vmlaq_u8(vandq_u8(digits, vdupq_n_u8(0x0F)), letters, vdupq_n_u8(9)));
    // Each 16-bit lane holds a high nibble in its low byte, a low one above it.
    return vsli_n_u8(vshrn_n_u16(nibbles, 8), vmovn_u16(nibbles), 4);
}

template <WordWidth width>
void NeonStep::decode_batch(unsigned char* words, const char* text, unsigned address_digits)
{
    constexpr std::size_t lines_per_register = 16 / value_digits(width);
    const std::size_t line_length = address_digits + 3 + value_digits(width) + 1;
    const char* value = text + address_digits + 3;
    for (std::size_t r = 0; r < value_digits(width); ++r) {
        uint8x8_t bytes = spelled_bytes(
            sixteen_digits<width>(value + r * lines_per_register * line_length, line_length));
        // 16- and 32-bit words are little-endian; 64-bit ones as spelled.
        if constexpr (width == WordWidth::Bits16) {
            bytes = vrev16_u8(bytes);
        } else if constexpr (width == WordWidth::Bits32) {
            bytes = vrev32_u8(bytes);
        }
        vst1_u8(words + 8 * r, bytes);
    }
}

}  // namespace

extern const BatchKernel neon_batch_kernel{"neon", runs_everywhere, format_batches<NeonStep>,
                                           decode_batches<NeonStep>};

}  // namespace bin2load

#endif
