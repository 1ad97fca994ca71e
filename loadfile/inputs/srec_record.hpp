#pragma once

#include "loadfile/inputs/text_record.hpp"

namespace bin2load {

// One line of Motorola S-records: data with a 16-, 24- or 32-bit address
// (S1, S2, S3), a header (S0), a count of the data records so far (S5, S6),
// checked, or an end with a start address (S7, S8, S9). Either case.
TextRecord read_srec_record(std::string_view line, RecordContext& context, unsigned char* bytes);

}  // namespace bin2load
