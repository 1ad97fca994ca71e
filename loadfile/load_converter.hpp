#pragma once

#include <cstdint>
#include <cstdio>

#include "loadfile/kernels/batch.hpp"
#include "loadfile/output_buffer.hpp"
#include "loadfile/read_progress.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

enum class LoadEnding {
    Completed,             // the load file was read to its end
    ReadFailed,            // a read of the load file failed
    WriteFailed,           // the image refused a write; converting stopped there
    NotARecord,            // a line that is neither a record, a header line nor blank
    WrongValueDigits,      // a value whose digit count is not the width's
    AddressTooLarge,       // a word address past the width's last
    OutOfOrder,            // a record at or before the offset of the one before it
    HeaderAmongRecords,    // a '$' line after the first record
    StartPastFirstRecord,  // the first record's word address is below the start address's
    Utf16Text,             // the load file is UTF-16, which is read as no record
};

struct LoadResult {
    LoadEnding ending;
    std::uint64_t line_number = 0;   // of the line refused, from 1
    unsigned value_digits = 0;       // for WrongValueDigits: how many the value has
    std::uint32_t word_address = 0;  // for StartPastFirstRecord: the first record's
};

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
