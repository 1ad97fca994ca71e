#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace bin2load {

// The three word widths there are, in bits. Every switch over them names all
// three, so that no width can fall through to another by default.
enum class WordWidth : unsigned { Bits16 = 16, Bits32 = 32, Bits64 = 64 };

inline constexpr WordWidth all_word_widths[] = {WordWidth::Bits16, WordWidth::Bits32,
                                                WordWidth::Bits64};

constexpr unsigned width_in_bits(WordWidth width)
{
    return static_cast<unsigned>(width);
}

// Bytes in a word: 2, 4 or 8.
constexpr unsigned word_size(WordWidth width)
{
    return width_in_bits(width) / 8;
}

// Digits of a value in a record line: 4, 8 or 16.
constexpr unsigned value_digits(WordWidth width)
{
    return width_in_bits(width) / 4;
}

// The width whose values have `digits` digits, in bits, or 0 for none: what
// a value of another width's digit count says about the file.
constexpr unsigned width_of_value_digits(unsigned digits)
{
    for (WordWidth width : all_word_widths) {
        if (value_digits(width) == digits) {
            return width_in_bits(width);
        }
    }
    return 0;
}

// 0, 1 and 2, for tables with one entry per width.
constexpr unsigned width_index(WordWidth width)
{
    return static_cast<unsigned>(std::countr_zero(word_size(width))) - 1;
}

// Word addresses wrap where the byte address does, at 2^32 / word size.
constexpr std::uint32_t word_address_mask(WordWidth width)
{
    return 0xFFFFFFFFu / word_size(width);
}

// The value of the word at `bytes`: 16- and 32-bit words are little-endian;
// 64-bit words read in file order, first byte most significant. Written out
// byte by byte so that compilers turn it into a single load, whatever the
// machine's byte order.
template <WordWidth width>
std::uint64_t read_word(const unsigned char* b)
{
    using Word = std::uint64_t;
    if constexpr (width == WordWidth::Bits16) {
        return Word{b[0]} | Word{b[1]} << 8;
    } else if constexpr (width == WordWidth::Bits32) {
        return Word{b[0]} | Word{b[1]} << 8 | Word{b[2]} << 16 | Word{b[3]} << 24;
    } else {
        return Word{b[0]} << 56 | Word{b[1]} << 48 | Word{b[2]} << 40 | Word{b[3]} << 32 |
               Word{b[4]} << 24 | Word{b[5]} << 16 | Word{b[6]} << 8 | Word{b[7]};
    }
}

// Stores `value` as the word at `bytes` in the byte order read_word reads.
template <WordWidth width>
void store_word(unsigned char* bytes, std::uint64_t value)
{
    constexpr unsigned size = word_size(width);
    for (unsigned k = 0; k < size; ++k) {
        const unsigned shift = width == WordWidth::Bits64 ? 8 * (size - 1 - k) : 8 * k;
        bytes[k] = static_cast<unsigned char>(value >> shift);
    }
}

// Calls `f` with the width as a compile-time constant (an
// std::integral_constant), so that code templated on the width is chosen in
// this one switch.
template <typename F>
decltype(auto) with_word_width(WordWidth width, F&& f)
{
    switch (width) {
    case WordWidth::Bits16:
        return f(std::integral_constant<WordWidth, WordWidth::Bits16>{});
    case WordWidth::Bits32:
        return f(std::integral_constant<WordWidth, WordWidth::Bits32>{});
    case WordWidth::Bits64:
        return f(std::integral_constant<WordWidth, WordWidth::Bits64>{});
    }
    __builtin_unreachable();  // a WordWidth is one of the three
}

}  // namespace bin2load
