#include "loadfile/inputs/srec_record.hpp"

#include <array>

#include "loadfile/inputs/region.hpp"

namespace bin2load {

namespace {

// Decoded, a record is its byte count, which counts the rest; an address of
// 2, 3 or 4 bytes; data; and a checksum.
constexpr std::size_t count_size = 1;
constexpr std::size_t checksum_size = 1;
constexpr unsigned char checksum_total = 0xFF;  // of every byte, the checksum with them
constexpr std::size_t type_digit_at = 1;
constexpr std::size_t digits_from = 2;

struct TypeRule {
    std::size_t address_size;  // 0: no such type
    RecordKind kind;
    bool counts;  // S5, S6: the address is a count of data records
};

// S0 to S9 by their digit; S4 is not defined.
constexpr std::array<TypeRule, 10> type_rules = {{
    {2, RecordKind::Other, false},
    {2, RecordKind::Data, false},
    {3, RecordKind::Data, false},
    {4, RecordKind::Data, false},
    {0, RecordKind::Other, false},
    {2, RecordKind::Other, true},
    {3, RecordKind::Other, true},
    {4, RecordKind::End, false},
    {3, RecordKind::End, false},
    {2, RecordKind::End, false},
}};

}  // namespace

TextRecord read_srec_record(std::string_view line, RecordContext& context, unsigned char* bytes)
{
    if (line.front() != 'S' && line.front() != 's') {
        return refused_record(LineProblem::NotARecord);
    }
    const LineProblem found = decode_record(line, digits_from, count_size, checksum_total, bytes);
    if (found != LineProblem::None) {
        return refused_record(found);
    }
    const std::size_t size = (line.size() - digits_from) / 2;
    const char type = line[type_digit_at];
    if (type < '0' || type > '9' || type_rules[type - '0'].address_size == 0) {
        return refused_record(LineProblem::UnknownType);
    }
    const TypeRule& rule = type_rules[type - '0'];
    const std::size_t fixed = count_size + rule.address_size + checksum_size;
    // Only a header or data may have bytes past the address.
    if (size < fixed || (size > fixed && rule.kind != RecordKind::Data && type != '0')) {
        return refused_record(LineProblem::WrongLength);
    }
    std::uint64_t address = 0;
    for (std::size_t k = 0; k < rule.address_size; ++k) {
        address = address << 8 | bytes[count_size + k];
    }
    TextRecord record;
    record.kind = rule.kind;
    if (rule.kind == RecordKind::Data) {
        record.address = address;
        record.size = size - fixed;
        record.data_from = count_size + rule.address_size;
        record.before_wrap = record.size;
        if (address + record.size > address_space_end) {
            return refused_record(LineProblem::AddressTooLarge);
        }
        ++context.data_records;
    }
    // A count holds as many bits as its address field: a writer past them
    // can only have given the count's low bits.
    if (rule.counts &&
        address != context.data_records % (std::uint64_t{1} << 8 * rule.address_size)) {
        return refused_record(LineProblem::WrongCount);
    }
    return record;
}

}  // namespace bin2load
