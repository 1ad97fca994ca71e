#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "loadfile/inputs/region.hpp"
#include "loadfile/kernels/batch.hpp"
#include "loadfile/output_buffer.hpp"
#include "loadfile/read_progress.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

// The input is read this much at a time; a multiple of every word size.
inline constexpr std::size_t block_size = 65536;

enum class ConversionResult {
    Completed,    // the input was read to its end
    ReadFailed,   // a read of the input failed
    WriteFailed,  // the output refused a write; converting stopped there
};

// Writes the load file of the whole input: the header block when the start
// address is 0, then one record line per word. Runs of sixteen records go
// through the batch kernel chosen for this machine. `progress`, if given,
// is told of every block read. What is still buffered when it returns is
// the caller's to flush.
ConversionResult convert_image(std::FILE* input, OutputBuffer& output, WordWidth width,
                               std::uint32_t start_address, ReadProgress progress = nullptr);

// The same with the given batch kernel: for tests, fuzzers and the
// benchmark, which compare them.
ConversionResult convert_image(std::FILE* input, OutputBuffer& output, WordWidth width,
                               std::uint32_t start_address, const BatchKernel& kernel,
                               ReadProgress progress = nullptr);

// Writes the load file of the regions of an input, in address order and not
// overlapping (as the input readers give them), read through `input`: each byte at its byte
// address plus the start address, modulo 2^32. Only the words that some
// byte falls in get a record, in increasing word address, zeros standing
// for the bytes no region gives; two regions that share a word give one.
// The header block is written when the start address is 0. `progress` is
// told of the region bytes read so far.
ConversionResult convert_regions(RegionSource& input, const std::vector<Region>& regions,
                                 OutputBuffer& output, WordWidth width, std::uint32_t start_address,
                                 ReadProgress progress = nullptr);

ConversionResult convert_regions(RegionSource& input, const std::vector<Region>& regions,
                                 OutputBuffer& output, WordWidth width, std::uint32_t start_address,
                                 const BatchKernel& kernel, ReadProgress progress = nullptr);

// The records of `count` whole words at `words`, whose word addresses run on
// from `first_address` modulo the width's address space: what
// convert_image writes for each block it reads.
void write_words(OutputBuffer& output, WordWidth width, const unsigned char* words,
                 std::size_t count, std::uint32_t first_address, const BatchKernel& kernel);

}  // namespace bin2load
