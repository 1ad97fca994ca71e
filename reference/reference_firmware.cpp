/*
 * Reads a whole Intel HEX or S-record text into a map from address to byte, stopping at the first
 * bad line and naming what was wrong and where. read_text_firmware splits the text into lines,
 * trims them and skips blank ones. It hands each line to read_intel_hex or read_srec, which check
 * the record and keep the state that carries across lines: the Intel base and segment mode, the
 * S-record data count, and whether an end record was seen. After the last line, a missing end
 * record, then any byte given twice, stops it.
 */
#include "reference/reference_firmware.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace reference {

namespace {

// A record is at most 1 + 2 * 260 characters.
constexpr std::size_t longest_record = 521;
// A line of 64 KiB or more is too long to be a record, whatever it holds.
constexpr std::size_t longest_line = 64 * 1024 - 1;

// An empty string passes; lengths are checked by the callers.
bool all_hex(const std::string& digits)
{
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::vector<unsigned> bytes_of(const std::string& digits)
{
    std::vector<unsigned> bytes;
    // An odd last digit would be dropped, but both callers refuse odd counts first.
    for (std::size_t k = 0; k + 1 < digits.size(); k += 2) {
        bytes.push_back(static_cast<unsigned>(std::stoul(digits.substr(k, 2), nullptr, 16)));
    }
    return bytes;
}

unsigned sum_of(const std::vector<unsigned>& bytes)
{
    unsigned sum = 0;
    for (const unsigned byte : bytes) {
        sum += byte;
    }
    // Intel HEX checksums bring this to 0 with the checksum byte included; S-record checksums
    // bring it to 255.
    return sum % 256;
}

// Bytes one record gives from one address on: an Intel HEX segment's
// record that wraps at 64 KiB gives two.
struct Piece {
    std::uint64_t address;
    std::vector<unsigned char> bytes;
};

// One line's outcome: "" for a good one; `data` and `ended` as it says.
std::string read_intel_hex(const std::string& line, std::uint64_t& base, bool& segment,
                           std::vector<Piece>& data, bool& ended)
{
    // Never empty here: blank lines are skipped before this is called.
    if (line[0] != ':') {
        return "not a record";
    }
    if (line.size() > longest_record) {
        return "wrong length";
    }
    const std::string digits = line.substr(1);
    if (!all_hex(digits)) {
        return "not hex";
    }
    if (digits.size() % 2 != 0) {
        return "wrong length";
    }
    const std::vector<unsigned> bytes = bytes_of(digits);
    // Count, two offset bytes, type and checksum make five: ":00000001FF" is exactly five, with a
    // count of 0.
    if (bytes.size() < 5 || bytes.size() != 5 + bytes[0]) {
        return "wrong length";
    }
    if (sum_of(bytes) != 0) {
        return "bad checksum";
    }
    const unsigned count = bytes[0];
    const unsigned offset = bytes[1] * 256 + bytes[2];
    switch (bytes[3]) {
    case 0:
        for (unsigned k = 0; k < count; ++k) {
            // In segment mode the offset wraps within 64 KiB: base 0x10000, offset 0xFFFF and
            // count 2 give bytes at 0x1FFFF and 0x10000, so two pieces.
            const std::uint64_t address = segment ? base + (offset + k) % 65536 : base + offset + k;
            if (address >= (std::uint64_t{1} << 32)) {
                return "4 GiB";
            }
            if (data.empty() || data.back().address + data.back().bytes.size() != address) {
                data.push_back({address, {}});
            }
            data.back().bytes.push_back(static_cast<unsigned char>(bytes[4 + k]));
        }
        return "";
    case 1:
        ended = true;
        // `ended` is set even when the count is wrong; the wrong length still stops the reading.
        return count == 0 ? "" : "wrong length";
    case 2:
    case 4:
        if (count != 2) {
            return "wrong length";
        }
        segment = bytes[3] == 2;
        // The base is the segment times 16 for type 2, or the upper address times 65536 for type
        // 4: 0x1234 gives 0x12340 or 0x12340000.
        base = std::uint64_t{bytes[4] * 256 + bytes[5]} * (segment ? 16 : 65536);
        return "";
    case 3:
    case 5:
        return count == 4 ? "" : "wrong length";
    default:
        return "unknown type";
    }
}

std::string read_srec(const std::string& line, std::uint64_t& data_records,
                      std::vector<Piece>& data, bool& ended)
{
    if (line[0] != 'S' && line[0] != 's') {
        return "not a record";
    }
    if (line.size() < 2 || line.size() > longest_record) {
        return "wrong length";
    }
    const std::string digits = line.substr(2);
    if (!all_hex(digits)) {
        return "not hex";
    }
    if (digits.size() % 2 != 0) {
        return "wrong length";
    }
    const std::vector<unsigned> bytes = bytes_of(digits);
    // The count byte counts every byte after it: address, data and checksum.
    if (bytes.empty() || bytes.size() != 1 + bytes[0]) {
        return "wrong length";
    }
    if (sum_of(bytes) != 255) {
        return "bad checksum";
    }
    const char type = line[1];
    const std::string address_sizes = "2234023432";  // S0 to S9; 0: S4, undefined
    if (type < '0' || type > '9' || address_sizes[type - '0'] == '0') {
        return "unknown type";
    }
    const std::size_t address_size = address_sizes[type - '0'] - '0';
    const bool is_data = type >= '1' && type <= '3';
    // Only S0 to S3 may carry bytes between the address and the checksum.
    if (bytes.size() < address_size + 2 ||
        (bytes.size() > address_size + 2 && !is_data && type != '0')) {
        return "wrong length";
    }
    std::uint64_t address = 0;
    for (std::size_t k = 0; k < address_size; ++k) {
        address = address * 256 + bytes[1 + k];
    }
    if (is_data) {
        ++data_records;
        data.push_back({address, {}});
        // The last byte is the checksum, so it is not stored.
        for (std::size_t k = 1 + address_size; k + 1 < bytes.size(); ++k) {
            // Each data byte's own address must be below 2^32: an S3 record at 0xFFFFFFFF with two
            // data bytes stops at the second.
            if (address++ >= (std::uint64_t{1} << 32)) {
                return "4 GiB";
            }
            data.back().bytes.push_back(static_cast<unsigned char>(bytes[k]));
        }
    }
    // An S5 or S6 record's address field holds the number of data records so far, modulo 2^16 or
    // 2^24.
    if ((type == '5' || type == '6') &&
        address != data_records % (std::uint64_t{1} << (8 * address_size))) {
        return "wrong count";
    }
    // Only S7 to S9 end the file.
    ended = type >= '7';
    return "";
}

// What stopped the reading, and where.
TextFirmware stopped(const std::string& ending, std::uint64_t line = 0, std::uint64_t address = 0)
{
    TextFirmware firmware;
    firmware.ending = ending;
    firmware.line = line;
    firmware.address = address;
    return firmware;
}

}  // namespace

TextFirmware read_text_firmware(const std::string& text, bool intel_hex)
{
    std::uint64_t base = 0;
    bool segment = false;
    std::uint64_t data_records = 0;
    bool ended = false;
    // The lines of the records that give each byte, in file order.
    std::map<std::uint64_t, std::vector<std::uint64_t>> givers;
    std::map<std::uint64_t, unsigned char> bytes;
    std::uint64_t number = 0;
    // A DOS end-of-file byte ends the text.
    const std::size_t text_end = std::min(text.find('\x1A'), text.size());
    for (std::size_t at = 0; at < text_end;) {
        // LF, CR LF and CR each end a line.
        std::size_t end = text.find_first_of("\r\n", at);
        std::size_t next = end == std::string::npos ? text_end : end + 1;
        // A break past the 0x1A, or no break at all, ends the line at the text's end.
        if (end == std::string::npos || end > text_end) {
            end = next = text_end;
        } else if (text[end] == '\r' && next < text_end && text[next] == '\n') {
            ++next;
        }
        std::string line = text.substr(at, end - at);
        at = next;
        ++number;
        // This is checked before trimming, so a long run of blanks also stops the reading.
        if (line.size() > longest_line) {
            return stopped("wrong length", number);
        }
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        // Any nonblank line after an end record stops the reading, even another end record.
        if (ended) {
            return stopped("after end", number);
        }
        std::vector<Piece> data;
        const std::string problem = intel_hex ? read_intel_hex(line, base, segment, data, ended)
                                              : read_srec(line, data_records, data, ended);
        if (!problem.empty()) {
            return stopped(problem, number);
        }
        for (const Piece& piece : data) {
            for (std::size_t k = 0; k < piece.bytes.size(); ++k) {
                givers[piece.address + k].push_back(number);
                bytes[piece.address + k] = piece.bytes[k];
            }
        }
    }
    // A missing end record is reported before any overlap.
    if (!ended) {
        return stopped("no end");
    }
    // The lowest byte given twice, and the record that gives it again.
    for (const auto& [address, lines] : givers) {
        // The map is ordered by address, so the lowest byte given twice is reported, together with
        // the line of the second record that gives it.
        if (lines.size() > 1) {
            return stopped("overlap", lines[1], address);
        }
    }
    TextFirmware firmware = stopped("read");
    firmware.bytes = bytes;
    return firmware;
}

}  // namespace reference
