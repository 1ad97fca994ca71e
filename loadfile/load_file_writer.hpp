#pragma once

#include <cstdint>

#include "loadfile/output_buffer.hpp"
#include "loadfile/record_format.hpp"
#include "loadfile/word_width.hpp"

namespace bin2load {

void write_header(OutputBuffer& output);

// One record line, formatted straight into the output's buffer: the one
// definition of a record, which every batch kernel must match byte for byte.
// Defined here because it runs once per word where no kernel does: inlined
// into the conversion loop, the width folds away.
inline void write_record(OutputBuffer& output, WordWidth width, std::uint32_t word_address,
                         std::uint64_t value)
{
    char* out = output.reserve(record_room);
    output.commit(format_record(out, width, word_address, value));
}

}  // namespace bin2load
