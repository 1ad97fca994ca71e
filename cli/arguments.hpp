#pragma once

#include <cstdint>
#include <optional>

#include "loadfile/word_width.hpp"

namespace bin2load {

// Reads the word width: leading white space, an optional sign, decimal
// digits; anything after the digits is ignored. Only 16, 32 and 64 are
// accepted, and a number too large for a 32-bit int is refused rather than
// wrapped.
std::optional<WordWidth> read_word_width(const char* text);

// Reads the start address: leading white space, an optional sign (minus
// negates modulo 2^32), an optional 0x or 0X, then hex digits in either case
// up to the first other character. Only the last eight digits count. Empty
// when no hex digit follows.
std::optional<std::uint32_t> read_start_address(const char* text);

// What bin2load's input is: a raw image (the default), or firmware that
// gives each byte its address.
enum class InputFormat {
    Binary,
    Elf,
    IntelHex,
    SRecords,
};

// Reads the input format after --from: its name exactly, in lower case.
std::optional<InputFormat> read_input_format(const char* text);

// Whether an argument is the --from option, in either of its forms: "--from",
// the format being the next argument, or "--from=FORMAT".
bool is_from_option(const char* argument);

// The FORMAT of "--from=FORMAT"; null for "--from" alone, whose format is
// the next argument.
const char* format_joined_to(const char* from_option);

}  // namespace bin2load
