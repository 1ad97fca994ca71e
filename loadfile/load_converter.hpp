#pragma once

#include <cstdint>
#include <cstdio>

#include "loadfile/kernels/batch.hpp"
#include "loadfile/output_buffer.hpp"
#include "loadfile/read_progress.hpp"
#include "loadfile/record_scanner.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

// Writes the image of a whole load file: each record's word goes to the
// offset from which the image converter, at the same width and start
// address, would have read it; header lines before the first record and
// blank lines are skipped, as is a UTF-8 byte order mark; the image holds zero bytes between
// records (holes where it can, see OutputBuffer::skip) and ends with the last record's last byte.
// Records must come in increasing offset order, the first at or above the start address's word
// address (a record below it comes after a wrap past the top, which no file begins with; a start
// address typed wrong does). Stops at the first line refused. `progress`, if given, is told of
// every read. What is still buffered when it returns is the caller's to flush.
LoadResult convert_load_file(std::FILE* load_file, OutputBuffer& image, WordWidth width,
                             std::uint32_t start_address, ReadProgress progress = nullptr);

// The same, reading runs of sixteen records through `kernel`'s spelling
// where it matches (see read_batch), or every line with the plain reader
// when `kernel` is null: for tests, fuzzers and the benchmark, which
// compare them.
LoadResult convert_load_file(std::FILE* load_file, OutputBuffer& image, WordWidth width,
                             std::uint32_t start_address, const BatchKernel* kernel,
                             ReadProgress progress = nullptr);

// The offset in the image of the word at `word_address`, read from
// `start_address` at `width`: the image converter's word addresses, undone.
std::uint64_t image_offset(std::uint32_t word_address, WordWidth width,
                           std::uint32_t start_address);

}  // namespace bin2load
