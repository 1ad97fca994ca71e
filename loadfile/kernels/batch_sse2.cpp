// The batch kernel for every x86-64: SSE2 alone. A line is two stores: the
// high address digits, the same for all sixteen, then a vector holding the
// last address digit, the three spaces, the value digits and the terminator,
// put together from digits converted sixteen at a time. Reading back, sixteen
// digits from one to four lines are made bytes at a time.
#include "loadfile/kernels/batch.hpp"

#ifdef BIN2LOAD_KERNEL_SSE2

#include <emmintrin.h>

#include <cstring>

#include "loadfile/kernels/batch_loop.hpp"
#include "loadfile/line_terminator.hpp"
#include "loadfile/record_format.hpp"

namespace bin2load {

namespace {

constexpr char terminator = line_terminator[0];

__m128i load(const unsigned char* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

void store(char* out, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// Little-endian words, most significant byte first.
__m128i swap_bytes_of_16_bit_words(__m128i words)
{
    return _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
}

__m128i swap_bytes_of_32_bit_words(__m128i words)
{
    const __m128i halves_swapped = _mm_shufflehi_epi16(
        _mm_shufflelo_epi16(words, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    return swap_bytes_of_16_bit_words(halves_swapped);
}

// Line k's last address digit and three spaces, alone in a vector.
__m128i line_start(std::size_t k)
{
    return _mm_cvtsi32_si128(static_cast<int>(line_starts[k]));
}

struct Sse2Step {
    template <WordWidth width>
    static char* format_batch(char* out, const unsigned char* words, std::uint32_t first_address);
    template <WordWidth width>
    static void decode_batch(unsigned char* words, const char* text, unsigned address_digits);
};

template <WordWidth width>
char* Sse2Step::format_batch(char* out, const unsigned char* words, std::uint32_t first_address)
{
    const unsigned address_digits = significant_hex_digits(first_address);
    const std::uint64_t shared = shared_address_digits(first_address, address_digits);
    const std::size_t line_length = address_digits + 3 + value_digits(width) + 1;
    const __m128i end_of_line = _mm_cvtsi32_si128(terminator);

    // Writes the line of word k, given its value digits alone at the start of `digits`.
    const auto put_line = [&](std::size_t k, __m128i digits) {
        std::memcpy(out, &shared, sizeof shared);
        char* rest = out + address_digits - 1;
        if constexpr (width == WordWidth::Bits16) {
            const __m128i line = _mm_unpacklo_epi32(line_start(k), digits);
            store(rest, _mm_unpacklo_epi64(line, end_of_line));
        } else if constexpr (width == WordWidth::Bits32) {
            const __m128i line = _mm_unpacklo_epi32(line_start(k), digits);
            store(rest, _mm_unpacklo_epi64(
                            line, _mm_unpacklo_epi32(_mm_srli_si128(digits, 4), end_of_line)));
        } else {
            store(rest, _mm_or_si128(_mm_slli_si128(digits, 4), line_start(k)));
            store(rest + 16,
                  _mm_or_si128(_mm_srli_si128(digits, 12), _mm_slli_si128(end_of_line, 4)));
        }
        out += line_length;
    };

    if constexpr (width == WordWidth::Bits16) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < batch_words; k += 8) {
            const HexDigitsSse2 digits =
                hex_digits_sse2(swap_bytes_of_16_bit_words(load(words + 2 * k)));
            put_line(k, digits.first);
            put_line(k + 1, _mm_srli_si128(digits.first, 4));
            put_line(k + 2, _mm_srli_si128(digits.first, 8));
            put_line(k + 3, _mm_srli_si128(digits.first, 12));
            put_line(k + 4, digits.second);
            put_line(k + 5, _mm_srli_si128(digits.second, 4));
            put_line(k + 6, _mm_srli_si128(digits.second, 8));
            put_line(k + 7, _mm_srli_si128(digits.second, 12));
        }
    } else if constexpr (width == WordWidth::Bits32) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < batch_words; k += 4) {
            const HexDigitsSse2 digits =
                hex_digits_sse2(swap_bytes_of_32_bit_words(load(words + 4 * k)));
            put_line(k, digits.first);
            put_line(k + 1, _mm_srli_si128(digits.first, 8));
            put_line(k + 2, digits.second);
            put_line(k + 3, _mm_srli_si128(digits.second, 8));
        }
    } else {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < batch_words; k += 2) {
            const HexDigitsSse2 digits = hex_digits_sse2(load(words + 8 * k));
            put_line(k, digits.first);
            put_line(k + 1, digits.second);
        }
    }
    return out;
}

// Reading back: sixteen value digits are gathered into a vector from one,
// two or four lines, made into eight bytes, one to each 16-bit lane, put in
// the image's order by shuffling the lanes, and packed two vectors to a store.

// `count` bytes of `text` (4, 8 or 16), loaded into the start of a vector.
template <std::size_t count>
__m128i load_text(const char* text)
{
    if constexpr (count == 4) {
        int digits;
        std::memcpy(&digits, text, sizeof digits);
        return _mm_cvtsi32_si128(digits);
    } else if constexpr (count == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    } else {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    }
}

// The sixteen value digits of the lines from the one whose value is at
// `value` on, as many lines as they take.
template <WordWidth width>
__m128i sixteen_digits(const char* value, std::size_t line_length)
{
    constexpr std::size_t digits = value_digits(width);
    if constexpr (width == WordWidth::Bits16) {
        return _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(load_text<digits>(value), load_text<digits>(value + line_length)),
            _mm_unpacklo_epi32(load_text<digits>(value + 2 * line_length),
                               load_text<digits>(value + 3 * line_length)));
    } else if constexpr (width == WordWidth::Bits32) {
        return _mm_unpacklo_epi64(load_text<digits>(value), load_text<digits>(value + line_length));
    } else {
        return load_text<digits>(value);
    }
}

// The byte that each two digits spell, in the low half of their 16-bit lane.
// Right for 0-9 and A-F; anything else gives some bytes, which the check
// against the kernel's text refuses.
__m128i spelled_bytes(__m128i digits)
{
    // Letters have bit 6 set and need 9 more than their low nibble.
    const __m128i letters = _mm_and_si128(_mm_srli_epi16(digits, 6), _mm_set1_epi8(1));
    const __m128i nibbles =
        _mm_add_epi8(_mm_add_epi8(_mm_and_si128(digits, _mm_set1_epi8(0x0F)), letters),
                     _mm_slli_epi16(letters, 3));
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                        _mm_srli_epi16(nibbles, 8));
}

// The bytes in the image's order: 16- and 32-bit words little-endian, 64-bit
// ones as spelled.
template <WordWidth width>
__m128i in_image_order(__m128i bytes)
{
    if constexpr (width == WordWidth::Bits64) {
        return bytes;
    } else {
        constexpr int order =
            width == WordWidth::Bits16 ? _MM_SHUFFLE(2, 3, 0, 1) : _MM_SHUFFLE(0, 1, 2, 3);
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(bytes, order), order);
    }
}

template <WordWidth width>
void Sse2Step::decode_batch(unsigned char* words, const char* text, unsigned address_digits)
{
    constexpr std::size_t lines_per_vector = 16 / value_digits(width);
    const std::size_t line_length = address_digits + 3 + value_digits(width) + 1;
    const char* value = text + address_digits + 3;
    const auto bytes_of_vector = [&](std::size_t v) {
        return in_image_order<width>(spelled_bytes(
            sixteen_digits<width>(value + v * lines_per_vector * line_length, line_length)));
    };
    for (std::size_t v = 0; v < value_digits(width); v += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 8 * v),
                         _mm_packus_epi16(bytes_of_vector(v), bytes_of_vector(v + 1)));
    }
}

}  // namespace

extern const BatchKernel sse2_batch_kernel{"sse2", runs_everywhere, format_batches<Sse2Step>,
                                           decode_batches<Sse2Step>};

}  // namespace bin2load

#endif
