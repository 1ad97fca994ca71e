/*
 * A byte-backed memory for tests that stands in for a simulator's element store: the loader core
 * writes it through store and store_bytes and reads it through fetch. Each element is
 * element_bytes bytes, held least significant first, with a parallel unknown_bytes array in which
 * 0xFF bytes mark unset bits. Any store clears the unknown bytes it writes. Tests seed contents
 * with set, then check value, unknown, never_written and the stores count.
 */
#pragma once

// A memory of the tests' own standing in for a simulator's, for the
// loaders' core.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/load_core.hpp"

namespace test_support {

// The shape of a memory as wide as a load file of `width`.
inline bin2load::MemoryShape shape_of(bin2load::WordWidth width, std::uint32_t base,
                                      std::uint64_t depth)
{
    return {bin2load::word_size(width), depth, base};
}

// A memory of `depth` elements of `element_bytes` bytes, every bit unknown
// until stored.
class TestMemory final : public bin2load::MemoryElements {
public:
    // Every value byte starts at 0 and every unknown byte at 0xFF, so never_written holds for each
    // element until something stores to it.
    TestMemory(std::size_t depth, unsigned element_bytes)
        : element_bytes(element_bytes), bytes(depth * element_bytes, 0),
          unknown_bytes(depth * element_bytes, 0xFF)
    {
    }

    TestMemory(std::size_t depth, bin2load::WordWidth width)
        : TestMemory(depth, bin2load::word_size(width))
    {
    }

    void store(std::uint64_t index, std::size_t count, const unsigned char* values) override
    {
        ++stores;
        const std::size_t from = static_cast<std::size_t>(index) * element_bytes;
        // count is in elements, so count times element_bytes bytes are copied; index 2, count 3
        // with 4-byte elements covers bytes 8 to 19, and vector::at throws past the end.
        for (std::size_t k = 0; k < count * element_bytes; ++k) {
            bytes.at(from + k) = values[k];
            unknown_bytes.at(from + k) = 0;
        }
    }

    void store_bytes(std::uint64_t index, const unsigned char* values,
                     const unsigned char* given) override
    {
        ++stores;
        const std::size_t from = static_cast<std::size_t>(index) * element_bytes;
        for (unsigned k = 0; k < element_bytes; ++k) {
            // Bytes whose given flag is zero keep both their value and unknown state, so a partly
            // given element stays partly unknown.
            if (given[k] != 0) {
                bytes.at(from + k) = values[k];
                unknown_bytes.at(from + k) = 0;
            }
        }
    }

    void fetch(std::uint64_t index, std::size_t count, unsigned char* values,
               unsigned char* unknown) override
    {
        const std::size_t from = static_cast<std::size_t>(index) * element_bytes;
        for (std::size_t k = 0; k < count * element_bytes; ++k) {
            values[k] = bytes.at(from + k);
            unknown[k] = unknown_bytes.at(from + k);
        }
    }

    // Element `k` of at most 8 bytes: its value, and its unknown bits.
    std::uint64_t value(std::size_t k) const { return number_at(bytes, k); }
    std::uint64_t unknown(std::size_t k) const { return number_at(unknown_bytes, k); }
    bool never_written(std::size_t k) const
    {
        const auto from = unknown_bytes.begin() + static_cast<std::ptrdiff_t>(k * element_bytes);
        return std::all_of(from, from + element_bytes, [](unsigned char b) { return b == 0xFF; });
    }
    void set(std::size_t k, std::uint64_t value, std::uint64_t unknown = 0)
    {
        for (unsigned byte = 0; byte < element_bytes; ++byte) {
            // Shifting by whole bytes lays value out least significant first, the same order
            // number_at reads back.
            bytes.at(k * element_bytes + byte) = static_cast<unsigned char>(value >> (8 * byte));
            unknown_bytes.at(k * element_bytes + byte) =
                static_cast<unsigned char>(unknown >> (8 * byte));
        }
    }

    unsigned element_bytes;
    std::vector<unsigned char> bytes;  // each element's least significant first
    std::vector<unsigned char> unknown_bytes;
    int stores = 0;

private:
    std::uint64_t number_at(const std::vector<unsigned char>& from, std::size_t k) const
    {
        std::uint64_t number = 0;
        // Walking from the top byte down rebuilds the number, so stored bytes 0x03, 0x04 in a
        // 2-byte element read as 0x0403.
        for (unsigned byte = element_bytes; byte-- > 0;) {
            number = number << 8 | from.at(k * element_bytes + byte);
        }
        return number;
    }
};

}  // namespace test_support
