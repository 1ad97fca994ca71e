#pragma once

// The fast path of reading a load file. In a file the image converter
// wrote, sixteen records from a word address that is a multiple of 16 are
// sixteen lines of one length, spelled exactly as a batch kernel spells
// them. So they need no parsing: their values are decoded from where they
// must stand, without any check, and the sixteen records are written again
// by the batch kernel; if that text is the text read, byte for byte, the
// values are right. Anything else (a gap, a comment, lower-case digits, CR
// LF) differs somewhere, and the plain reader takes the lines instead.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loadfile/kernels/batch.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

// Batches read in one call at most, so that their room is fixed.
inline constexpr std::size_t most_batches_read = 64;

struct BatchesRead {
    std::size_t batches;  // whole batches of sixteen records
    std::size_t length;   // of their text
};

// Reads up to `most_batches` batches of sixteen records from `first_address`
// (a multiple of 16) on at the start of `text`, as far as the text is
// exactly those records as `kernel` writes them: stores their words at
// `words` (room for `most_batches` batches), in the image's byte order, and
// says how many batches that was and how long their text. Past them,
// `words` holds nothing of use.
BatchesRead read_batches(std::string_view text, WordWidth width, std::uint32_t first_address,
                         std::size_t most_batches, unsigned char* words, const BatchKernel& kernel);

}  // namespace bin2load
