#include "loadfile/inputs/srec_record.hpp"

#include <array>

namespace bin2load {

namespace {

// Decoded, a record is its byte count, which counts the rest; an address of
// 2, 3 or 4 bytes; data; and a checksum.
constexpr std::size_t count_size = 1;
constexpr std::size_t checksum_size = 1;
constexpr unsigned char checksum_total = 0xFF;  // of every byte, the checksum with them
constexpr std::size_t type_digit_at = 1;
constexpr std::size_t digits_from = 2;
constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;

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

TextRecord problem(LineProblem found)
{
    TextRecord record;
    record.problem = found;
    return record;
}

}  // namespace

DataDigits find_srec_data(std::string_view line)
{
    const char type = line.size() > type_digit_at ? line[type_digit_at] : ' ';
    if (type < '1' || type > '3') {
        return {};
    }
    const std::size_t address_size = type_rules[type - '0'].address_size;
    const std::size_t digits_besides_data =
        digits_from + 2 * (count_size + address_size + checksum_size);
    if (line.size() < digits_besides_data) {
        return {};
    }
    return {digits_from + 2 * (count_size + address_size), (line.size() - digits_besides_data) / 2};
}

TextRecord read_srec_record(std::string_view line, RecordContext& context, unsigned char* bytes)
{
    if (line.front() != 'S' && line.front() != 's') {
        return problem(LineProblem::NotARecord);
    }
    if (line.size() < digits_from) {
        return problem(LineProblem::WrongLength);
    }
    if (line.size() > longest_record_line) {
        return problem(LineProblem::WrongLength);
    }
    const std::string_view digits = line.substr(digits_from);
    const DecodedHex decoded = decode_hex(digits, bytes);
    if (decoded.problem != LineProblem::None) {
        return problem(decoded.problem);
    }
    const std::size_t size = digits.size() / 2;
    if (size < count_size || size != count_size + bytes[0]) {
        return problem(LineProblem::WrongLength);
    }
    if (decoded.sum != checksum_total) {
        return problem(LineProblem::BadChecksum);
    }
    const char type = line[type_digit_at];
    if (type < '0' || type > '9' || type_rules[type - '0'].address_size == 0) {
        return problem(LineProblem::UnknownType);
    }
    const TypeRule& rule = type_rules[type - '0'];
    const std::size_t fixed = count_size + rule.address_size + checksum_size;
    // Only a header or data may have bytes past the address.
    if (size < fixed || (size > fixed && rule.kind != RecordKind::Data && type != '0')) {
        return problem(LineProblem::WrongLength);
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
        record.data_at = digits_from + 2 * record.data_from;
        record.before_wrap = record.size;
        if (address + record.size > four_gib) {
            return problem(LineProblem::AddressTooLarge);
        }
        ++context.data_records;
    }
    // A count holds as many bits as its address field: a writer past them
    // can only have given the count's low bits.
    if (rule.counts &&
        address != context.data_records % (std::uint64_t{1} << 8 * rule.address_size)) {
        return problem(LineProblem::WrongCount);
    }
    return record;
}

}  // namespace bin2load
