#pragma once

// A memory of the tests' own standing in for a simulator's, for the
// loaders' core.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/load_core.hpp"

namespace test_support {

// A memory of `depth` words, every bit unknown until stored.
class TestMemory final : public bin2load::MemoryWords {
public:
    explicit TestMemory(std::size_t depth) : values(depth, 0), unknown(depth, ~std::uint64_t{0}) {}

    void store(std::uint64_t index, const std::uint64_t* stored, std::size_t count) override
    {
        ++stores;
        for (std::size_t k = 0; k < count; ++k) {
            values.at(index + k) = stored[k];
            unknown.at(index + k) = 0;
        }
    }

    void fetch(std::uint64_t index, std::size_t count, std::uint64_t* fetched,
               std::uint64_t* unknown_bits) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            fetched[k] = values.at(index + k);
            unknown_bits[k] = unknown.at(index + k);
        }
    }

    std::vector<std::uint64_t> values;
    std::vector<std::uint64_t> unknown;
    int stores = 0;
};

}  // namespace test_support
