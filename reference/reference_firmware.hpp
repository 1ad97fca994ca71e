#pragma once

// The plain way to read Intel HEX and S-records, written from the formats'
// descriptions alone and sharing no code with the program: a whole file in a
// string, line by line, every byte into a map by its address. What the
// firmware fuzzer checks the program's readers against.

#include <cstdint>
#include <map>
#include <string>

namespace reference {

struct TextFirmware {
    // "read", or what stopped the reading: "not a record", "not hex",
    // "wrong length", "bad checksum", "unknown type", "4 GiB",
    // "wrong count", "after end", "no end", "overlap".
    std::string ending;
    std::uint64_t line = 0;     // of the bad line, or of the byte given twice
    std::uint64_t address = 0;  // of the byte given twice
    std::map<std::uint64_t, unsigned char> bytes;
};

TextFirmware read_text_firmware(const std::string& text, bool intel_hex);

}  // namespace reference
