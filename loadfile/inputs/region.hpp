#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bin2load {

// A run of an input's bytes that belongs at one byte address: `size` bytes
// go to `address` onward. Where they are in the file is the reader's to say:
// for a binary format the `offset` of the first byte, for a text format
// where its hex digits begin.
struct Region {
    std::uint64_t address;
    std::uint64_t offset;
    std::uint64_t size;
};

// Where every region must end: addresses are below 4 GiB.
inline constexpr std::uint64_t address_space_end = std::uint64_t{1} << 32;

// Where two regions of an input overlap: the first byte address both claim.
struct Overlap {
    std::uint64_t address;
};

// Sorts `regions` into address order, leaving out the empty ones. Returns
// the first overlap, if any: no byte address may be given twice.
bool put_in_address_order(std::vector<Region>& regions, Overlap& overlap);

// How a conversion reads the bytes of the regions an input reader found, in
// whatever order it needs them. Both calls return false where the input fails
// or no longer holds what it held when it was read for its regions.
class RegionSource {
public:
    virtual ~RegionSource() = default;
    // Goes to the byte `skip` bytes into `region`.
    virtual bool start(const Region& region, std::uint64_t skip) = 0;
    // The next `count` bytes of the region started.
    virtual bool read(unsigned char* bytes, std::size_t count) = 0;
};

// The regions of a binary file: each region's bytes lie as they are from its
// offset.
class BinaryRegionSource final : public RegionSource {
public:
    explicit BinaryRegionSource(std::FILE* input) : input_(input) {}
    bool start(const Region& region, std::uint64_t skip) override;
    bool read(unsigned char* bytes, std::size_t count) override;

private:
    std::FILE* input_;
};

}  // namespace bin2load
