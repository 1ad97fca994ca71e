#pragma once

// Intel HEX and S-record lines made by the tests, checksums and all, so that
// a test shows the addresses and bytes it means rather than hex to check by
// hand.

#include <cstdint>
#include <cstdio>
#include <string>

namespace test_support {

inline std::string hex_bytes(const std::string& bytes)
{
    std::string digits;
    char pair[3];
    for (const char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(byte));
        digits += pair;
    }
    return digits;
}

inline unsigned char sum_of(const std::string& bytes)
{
    unsigned sum = 0;
    for (const char byte : bytes) {
        sum += static_cast<unsigned char>(byte);
    }
    return static_cast<unsigned char>(sum);
}

// ":" then the byte count, the 16-bit address, the type, the data and the
// checksum; no line end.
inline std::string ihex_line(unsigned type, std::uint16_t address, const std::string& data)
{
    std::string bytes;
    bytes += static_cast<char>(data.size());
    bytes += static_cast<char>(address >> 8);
    bytes += static_cast<char>(address);
    bytes += static_cast<char>(type);
    bytes += data;
    bytes += static_cast<char>(-sum_of(bytes));
    return ":" + hex_bytes(bytes);
}

// An extended linear (4) or segment (2) address record.
inline std::string ihex_extended(unsigned type, std::uint16_t value)
{
    return ihex_line(type, 0, std::string{static_cast<char>(value >> 8), static_cast<char>(value)});
}

inline const std::string ihex_end = ":00000001FF";

// "S", the type digit, then the byte count, the address of `address_size`
// bytes, the data and the checksum; no line end.
inline std::string srec_line(char type, std::uint32_t address, unsigned address_size,
                             const std::string& data)
{
    std::string bytes;
    bytes += static_cast<char>(address_size + data.size() + 1);
    for (unsigned k = address_size; k-- > 0;) {
        bytes += static_cast<char>(address >> (8 * k));
    }
    bytes += data;
    bytes += static_cast<char>(~sum_of(bytes));
    return std::string("S") + type + hex_bytes(bytes);
}

}  // namespace test_support
