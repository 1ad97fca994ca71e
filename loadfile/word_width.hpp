#pragma once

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

}  // namespace bin2load
