#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loadfile/word_width.hpp"

namespace bin2load {

// What one line of a load file is, read at a given width.
enum class LineKind {
    Record,            // an address and a value
    Header,            // begins with '$'
    Blank,             // nothing but spaces and tabs, or nothing at all
    NotARecord,        // anything else, an address of more than 8 digits among it
    WrongValueDigits,  // a record whose value has not the width's digit count
    AddressTooLarge,   // a record past the width's last word address
};

struct LineReading {
    LineKind kind;
    std::uint32_t word_address = 0;
    std::uint64_t value = 0;
    unsigned value_digits = 0;  // of the value read, for WrongValueDigits
};

// How a load file's text is encoded, as far as its first bytes tell.
enum class TextEncoding {
    Plain,       // ASCII or UTF-8 without a mark: read as it is
    Utf8Marked,  // UTF-8 after a byte order mark, which editors on Windows write
    Utf16,       // UTF-16 of either byte order, with a mark or without: not read
};

// The bytes that tell the encoding, and the UTF-8 byte order mark.
constexpr std::size_t encoding_sample_size = 4;
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// The encoding of a load file that begins with `sample`: its first
// encoding_sample_size bytes, or all of it when it is shorter. UTF-16 without
// a mark is told by a zero byte beside each of the first two characters,
// which no text of ASCII has.
TextEncoding read_text_encoding(std::string_view sample);

// The value of a hex digit in either case, or -1: for every reader of hex
// numbers, the start address's among them.
int hex_digit_value(char c);

// The one definition of a line of a load file: a record is an address of 1
// to 8 hex digits, one or more spaces or tabs, and a value of exactly the
// width's 4, 8 or 16 hex digits; digits in either case, leading zeros
// allowed, and spaces or tabs, which nobody sees, allowed before and after. `line` comes without
// its LF; a CR before it is dropped here. Pure: no state between lines.
LineReading read_line(std::string_view line, WordWidth width);

}  // namespace bin2load
