#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Hex digits are decoded with SSE2 on every x86-64.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(BIN2LOAD_PORTABLE)
#define BIN2LOAD_HEX_SSE2 1
#endif

namespace bin2load {

// What is wrong with a line of a text firmware format, if anything.
enum class LineProblem {
    None,
    NotARecord,       // it starts with neither ':' (Intel HEX) nor 'S' (S-records)
    NotHexDigit,      // a character past the start is not a hex digit
    WrongLength,      // the digits are not as many as the byte count says, or not as the type needs
    BadChecksum,      // the checksum does not add up
    UnknownType,      // a record type the format does not define
    AddressTooLarge,  // the data reaches 4 GiB
    WrongCount,       // an S5 or S6 count that is not the number of data records before it
    AfterEnd,         // a record after the end record
};

enum class RecordKind {
    Data,   // bytes at an address
    End,    // the end record: the last of the file
    Other,  // one the conversion does not need (a header, a start address, a count)
};

// The longest line a record can be: Intel HEX's 255 data bytes with their
// colon, byte count, address, type and checksum. An S-record is shorter.
inline constexpr std::size_t longest_record_line = 1 + 2 * (1 + 2 + 1 + 255 + 1);
// Room for every byte of a record's line, decoded.
inline constexpr std::size_t record_bytes_room = longest_record_line / 2;

// One line, read. A data record's bytes go to `address` on, except that an
// Intel HEX segment wraps at 64 KiB: the bytes from `before_wrap` on go to
// `wrap_address` on.
struct TextRecord {
    RecordKind kind = RecordKind::Other;
    LineProblem problem = LineProblem::None;
    std::uint64_t address = 0;
    std::size_t size = 0;       // data bytes
    std::size_t data_from = 0;  // where they start among the line's decoded bytes
    std::size_t before_wrap = 0;
    std::uint64_t wrap_address = 0;
};

// What a format carries from one line to the next: Intel HEX's extended
// address, the number of S-records' data records so far.
struct RecordContext {
    std::uint64_t base = 0;
    bool segment = false;
    std::uint64_t data_records = 0;
};

// Reads one line of a format, without its line end or trailing blanks and not
// empty, decoding its bytes into `bytes` (record_bytes_room of them). A line
// longer than the longest record is of the wrong length, whatever it holds.
using RecordReader = TextRecord (*)(std::string_view line, RecordContext& context,
                                    unsigned char* bytes);

struct DecodedHex {
    LineProblem problem;
    unsigned char sum;  // of the bytes, modulo 256: what checksums are made of
};

// Decodes the hex digits of `text` (either case) two to a byte into `bytes`.
// NotHexDigit if a character is not one; WrongLength if their number is odd.
// The fastest decoder for this processor.
DecodedHex decode_hex(std::string_view text, unsigned char* bytes);
// The same in plain C++, on every processor: the reference the others give
// byte for byte.
DecodedHex decode_hex_portable(std::string_view text, unsigned char* bytes);

// A record that is only its problem.
TextRecord refused_record(LineProblem problem);

// Decodes a record's line from its hex digits at `digits_from` into `bytes`
// and checks what every format asks: a line no longer than the longest
// record, nothing but hex digits, a first byte that counts the bytes after
// it but `uncounted`, and bytes that add up to `checksum_total`.
LineProblem decode_record(std::string_view line, std::size_t digits_from, std::size_t uncounted,
                          unsigned char checksum_total, unsigned char* bytes);

}  // namespace bin2load
