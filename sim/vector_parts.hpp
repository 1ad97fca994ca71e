#pragma once

// Elements as VPI and DPI-C pass vectors: 32-bit parts, least significant
// first, each a value (aval) and its unknown bits (bval). An element's bytes
// are least significant first too, as MemoryElements hands them over. `Part`
// is s_vpi_vecval or svLogicVecVal, whose fields differ only in sign.

#include <cstddef>
#include <cstdint>

namespace bin2load {

inline constexpr unsigned bytes_per_part = 4;

// How many parts an element of `element_bytes` bytes takes.
inline constexpr std::size_t parts_of_element(unsigned element_bytes)
{
    return (element_bytes + bytes_per_part - 1) / bytes_per_part;
}

// Bits 32 * `part` on of an element of `element_bytes` bytes.
inline std::uint32_t part_of(const unsigned char* bytes, unsigned element_bytes, std::size_t part)
{
    const unsigned char* at = bytes + part * bytes_per_part;
    const std::size_t left = element_bytes - part * bytes_per_part;
    // A whole part in one expression, which compilers make one load.
    if (left >= bytes_per_part) {
        return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
               std::uint32_t{at[3]} << 24;
    }
    std::uint32_t bits = 0;
    for (std::size_t byte = 0; byte < left; ++byte) {
        bits |= std::uint32_t{at[byte]} << (8 * byte);
    }
    return bits;
}

// The parts of an element from its bytes, every bit known.
template <typename Part>
void parts_from_bytes(const unsigned char* bytes, unsigned element_bytes, Part* parts)
{
    using Bits = decltype(Part::aval);
    for (std::size_t part = 0; part < parts_of_element(element_bytes); ++part) {
        parts[part].aval = static_cast<Bits>(part_of(bytes, element_bytes, part));
        parts[part].bval = 0;
    }
}

// Puts the bytes `given` marks into an element's parts, known; the others
// keep their value and their unknown bits.
template <typename Part>
void put_given_bytes(const unsigned char* values, const unsigned char* given,
                     unsigned element_bytes, Part* parts)
{
    using Bits = decltype(Part::aval);
    for (unsigned byte = 0; byte < element_bytes; ++byte) {
        if (given[byte] != 0) {
            const unsigned shift = byte % bytes_per_part * 8;
            const std::uint32_t mask = ~(std::uint32_t{0xFF} << shift);
            Part& part = parts[byte / bytes_per_part];
            part.aval = static_cast<Bits>((static_cast<std::uint32_t>(part.aval) & mask) |
                                          std::uint32_t{values[byte]} << shift);
            part.bval = static_cast<Bits>(static_cast<std::uint32_t>(part.bval) & mask);
        }
    }
}

// An element's bytes from its parts, with their unknown bits.
template <typename Part>
void bytes_from_parts(const Part* parts, unsigned element_bytes, unsigned char* values,
                      unsigned char* unknown)
{
    for (unsigned byte = 0; byte < element_bytes; ++byte) {
        const Part& part = parts[byte / bytes_per_part];
        const unsigned shift = byte % bytes_per_part * 8;
        values[byte] = static_cast<unsigned char>(static_cast<std::uint32_t>(part.aval) >> shift);
        unknown[byte] = static_cast<unsigned char>(static_cast<std::uint32_t>(part.bval) >> shift);
    }
}

}  // namespace bin2load
