#pragma once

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
