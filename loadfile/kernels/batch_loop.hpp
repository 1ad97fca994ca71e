#pragma once

// The loops over batches that every kernel shares: a kernel file writes only
// its steps, the sixteen records of one batch and the way back, and hands
// them to format_batches and decode_batches, which become the kernel's
// `format` and `decode`. Also the pieces of a line that kernels storing line
// by line share.

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "loadfile/kernels/batch.hpp"
#include "loadfile/record_format.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

// For line k of a batch: its last address digit and the three spaces, as a
// 32-bit word that reads in that order once stored.
inline constexpr std::array<std::uint32_t, batch_words> line_starts = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::uint32_t, batch_words> starts{};
    for (std::size_t k = 0; k < batch_words; ++k) {
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(digits[k]));
        starts[k] = std::endian::native == std::endian::little ? digit | 0x20202000u
                                                               : digit << 24 | 0x202020u;
    }
    return starts;
}();

// The address digits that all lines of the batch starting at `first_address`
// share, as a 64-bit word whose first bytes in memory they are; a line writes
// its last address digit over the last of them.
inline std::uint64_t shared_address_digits(std::uint32_t first_address, unsigned address_digits)
{
    const unsigned unwanted_bits = 8 * (8 - address_digits);
    const std::uint64_t digits = hex_digits(first_address);
    return std::endian::native == std::endian::little ? digits >> unwanted_bits
                                                      : digits << unwanted_bits;
}

// `Step::format_batch<width>(out, words, first_address)` writes the sixteen
// records of the words at `words` from `first_address` on and returns the
// end of its text; it may write up to `kernel_slack` bytes past that end.
template <typename Step>
char* format_batches(char* out, WordWidth width, const unsigned char* words,
                     std::uint32_t first_address, std::size_t batches)
{
    assert(first_address % batch_words == 0);
    return with_word_width(width, [&](auto width_constant) {
        constexpr WordWidth w = decltype(width_constant)::value;
        for (std::size_t batch = 0; batch < batches; ++batch) {
            out = Step::template format_batch<w>(out, words, first_address);
            words += batch_words * word_size(w);
            first_address = (first_address + batch_words) & word_address_mask(w);
        }
        return out;
    });
}

// `Step::decode_batch<width>(words, text, address_digits)` stores the
// sixteen words whose lines, of `address_digits` address digits each, start
// at `text`, reading nothing past them.
template <typename Step>
void decode_batches(unsigned char* words, WordWidth width, const char* text,
                    std::uint32_t first_address, std::size_t batches)
{
    assert(first_address % batch_words == 0);
    with_word_width(width, [&](auto width_constant) {
        constexpr WordWidth w = decltype(width_constant)::value;
        for (std::size_t batch = 0; batch < batches; ++batch) {
            const unsigned address_digits = significant_hex_digits(first_address);
            Step::template decode_batch<w>(words, text, address_digits);
            text += batch_words * (address_digits + 3 + value_digits(w) + 1);
            words += batch_words * word_size(w);
            first_address = (first_address + batch_words) & word_address_mask(w);
        }
    });
}

}  // namespace bin2load
