#pragma once

#include <cstdint>
#include <vector>

namespace bin2load {

// A run of an input file's bytes that belongs at one byte address: the
// `size` bytes from `offset` in the file go to `address` onward. A raw
// image is one region, at the start address; firmware formats that carry
// addresses are several, with gaps between them.
struct Region {
    std::uint64_t address;
    std::uint64_t offset;
    std::uint64_t size;
};

// Where two regions of an input overlap: the first byte address both claim.
struct Overlap {
    std::uint64_t address;
};

// Sorts `regions` into address order, leaving out the empty ones. Returns
// the first overlap, if any: no byte address may be given twice.
bool put_in_address_order(std::vector<Region>& regions, Overlap& overlap);

}  // namespace bin2load
