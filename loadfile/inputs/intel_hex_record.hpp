#pragma once

#include "loadfile/inputs/text_record.hpp"

namespace bin2load {

// One line of Intel HEX: data (00), end of file (01), an extended segment
// (02) or linear (04) address, which the data after it adds to, or a start
// address (03, 05), which a memory does not need. Before any extended
// address, data goes to its 16-bit offset and on past 64 KiB, as in the
// linear form; in a segment, it wraps at 64 KiB as the 8086 did.
TextRecord read_intel_hex_record(std::string_view line, RecordContext& context,
                                 unsigned char* bytes);

}  // namespace bin2load
