/*
 * Decodes and checks one Intel HEX line, then acts on its type byte. RecordContext carries the
 * current extended address base, and whether it is a segment base, from line to line. A data
 * record becomes a TextRecord that locates its data inside `bytes`. An extended address record
 * changes only the context. End and start records are checked for their length only.
 */
#include "loadfile/inputs/intel_hex_record.hpp"

#include <algorithm>

#include "loadfile/inputs/region.hpp"

namespace bin2load {

namespace {

constexpr char record_mark = ':';
// Decoded, a record is its byte count, a 16-bit address, its type, its data
// and a checksum.
constexpr std::size_t data_from = 4;
// The count, two address bytes, the type and the checksum: decode_record wants exactly these plus
// bytes[0] data bytes.
constexpr std::size_t bytes_besides_data = 5;
constexpr std::size_t digits_from = 1;       // after the colon
constexpr unsigned char checksum_total = 0;  // of every byte, the checksum with them
constexpr std::size_t segment_size = 0x10000;
constexpr unsigned segment_shift = 4;  // an extended segment address counts 16 bytes
constexpr unsigned linear_shift = 16;  // an extended linear address counts 64 KiB

enum RecordType : unsigned char {
    data = 0x00,
    end_of_file = 0x01,
    extended_segment_address = 0x02,
    start_segment_address = 0x03,
    extended_linear_address = 0x04,
    start_linear_address = 0x05,
};

}  // namespace

TextRecord read_intel_hex_record(std::string_view line, RecordContext& context,
                                 unsigned char* bytes)
{
    // front() needs a non-empty line; the caller must not pass one.
    if (line.front() != record_mark) {
        return refused_record(LineProblem::NotARecord);
    }
    const LineProblem found =
        decode_record(line, digits_from, bytes_besides_data, checksum_total, bytes);
    if (found != LineProblem::None) {
        return refused_record(found);
    }
    const std::size_t data_size = bytes[0];
    const std::uint64_t offset = std::uint64_t{bytes[1]} << 8 | bytes[2];
    // Read only for a two-byte payload, which is all the extended address records use.
    const std::uint64_t value =
        data_size == 2 ? std::uint64_t{bytes[data_from]} << 8 | bytes[data_from + 1] : 0;
    TextRecord record;
    switch (bytes[3]) {
    case data:
        record.kind = RecordKind::Data;
        record.address = context.base + offset;
        record.size = data_size;
        record.data_from = data_from;
        record.before_wrap = data_size;
        // In a segment, data past offset 0xFFFF wraps to the base: at offset 0xFFF8 with 16 bytes,
        // before_wrap is min(16, 0x10000 - 0xFFF8) = 8 and the other 8 go to context.base.
        if (context.segment) {
            record.before_wrap =
                static_cast<std::size_t>(std::min<std::uint64_t>(data_size, segment_size - offset));
            record.wrap_address = context.base;
        } else if (record.address + data_size > address_space_end) {
            return refused_record(LineProblem::AddressTooLarge);
        }
        return record;
    case end_of_file:
        record.kind = RecordKind::End;
        return data_size == 0 ? record : refused_record(LineProblem::WrongLength);
    case extended_segment_address:
    case extended_linear_address:
        if (data_size != 2) {
            return refused_record(LineProblem::WrongLength);
        }
        context.segment = bytes[3] == extended_segment_address;
        // A value of 0x1000 gives base 0x10000 for type 02, and 0x10000000 for type 04.
        context.base = value << (context.segment ? segment_shift : linear_shift);
        return record;
    case start_segment_address:
    case start_linear_address:
        // The start address is not used, but it must be exactly four bytes.
        return data_size == 4 ? record : refused_record(LineProblem::WrongLength);
    default:
        return refused_record(LineProblem::UnknownType);
    }
}

}  // namespace bin2load
