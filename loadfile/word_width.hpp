#pragma once

#include <cstdint>
#include <type_traits>

namespace bin2load {

// The three word widths there are, in bits. Every switch over them names all
// three, so that no width can fall through to another by default.
enum class WordWidth : unsigned { Bits16 = 16, Bits32 = 32, Bits64 = 64 };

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

// Word addresses wrap where the byte address does, at 2^32 / word size.
constexpr std::uint32_t word_address_mask(WordWidth width)
{
    return 0xFFFFFFFFu / word_size(width);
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
