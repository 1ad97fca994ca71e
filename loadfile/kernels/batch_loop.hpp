#pragma once

// The loop over batches that every kernel shares: a kernel file writes only
// its step, the sixteen records of one batch, and hands it to
// format_batches, which becomes the kernel's `format`.

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "loadfile/kernels/batch.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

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

}  // namespace bin2load
