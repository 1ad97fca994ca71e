#pragma once

// The one loop over a load file's text, for whatever takes its records:
// load2bin's image, or a simulator's memory. It reads the file in large
// pieces, tells its encoding from the first bytes, splits the text into
// lines for the plain reader, and reads runs of sixteen records through a
// batch kernel's fast path where the destination can take them in bulk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "loadfile/kernels/batch.hpp"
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
    OutsideMemory,         // a record outside the simulator's memory it is loaded into
};

struct LoadResult {
    LoadEnding ending;
    std::uint64_t line_number = 0;   // of the line refused, from 1
    unsigned value_digits = 0;       // for WrongValueDigits: how many the value has
    std::uint32_t word_address = 0;  // for StartPastFirstRecord and OutsideMemory: the record's
    WordWidth width = WordWidth::Bits16;  // the file's, once a record told it
};

// Where the next records go if they come as whole batches of sixteen.
struct BatchRoom {
    std::uint32_t first_address;  // the next record's word address, for a batch a multiple of 16
    std::size_t most_batches;     // how many fit; 0 for none
    unsigned char* words;         // room for them, in the image's byte order
};

// What takes the records of a load file, one at a time or in batches.
class RecordDestination {
public:
    virtual ~RecordDestination() = default;
    // Takes the record read from line `line_number`, or says why it cannot.
    virtual std::optional<LoadResult> take_record(std::uint32_t word_address, std::uint64_t value,
                                                  std::uint64_t line_number) = 0;
    // Where batches would go now: asked before each try, so it may hand out
    // room it does not yet know it needs.
    virtual BatchRoom batch_room() = 0;
    // Takes the `batches` batches read into the last room handed out (0 when
    // none were).
    virtual void take_batches(std::size_t batches) = 0;
    // Whether a write failed, which ends the scan.
    virtual bool failed() const = 0;
    // The file's width, told before its first record when the scan takes it
    // from that record.
    virtual void take_width(WordWidth) {}
};

// Hands every record of `load_file` to `destination`, in file order: header
// lines before the first record, blank lines and a UTF-8 byte order mark
// skipped. Runs of sixteen records go through `kernel`'s spelling where it
// matches (see read_batches), or every line through the plain reader when
// `kernel` is null. Stops at the first line refused. `progress`, if given,
// is told of every read. Without a `width`, the first record's value digits
// (4, 8 or 16) tell it, and every later record must have as many.
LoadResult scan_load_file(std::FILE* load_file, std::optional<WordWidth> width,
                          RecordDestination& destination, const BatchKernel* kernel,
                          ReadProgress progress);

}  // namespace bin2load
