/*
 * Puts an input's regions in address order and finds the first overlap among them. A binary
 * input's region bytes are then read back by seeking to each region's file offset.
 */
#include "loadfile/inputs/region.hpp"

#include <algorithm>

namespace bin2load {

bool put_in_address_order(std::vector<Region>& regions, Overlap& overlap)
{
    // Empty regions go first, so a zero-size region inside another is never reported as an
    // overlap.
    regions.erase(std::remove_if(regions.begin(), regions.end(),
                                 [](const Region& region) { return region.size == 0; }),
                  regions.end());
    std::sort(regions.begin(), regions.end(),
              [](const Region& a, const Region& b) { return a.address < b.address; });
    // With starts sorted, any overlap shows between neighbours: {0x100, size 0x20} then {0x110,
    // ...} reports 0x110.
    for (std::size_t k = 1; k < regions.size(); ++k) {
        if (regions[k].address < regions[k - 1].address + regions[k - 1].size) {
            overlap.address = regions[k].address;
            return false;
        }
    }
    return true;
}

}  // namespace bin2load

namespace bin2load {

bool BinaryRegionSource::start(const Region& region, std::uint64_t skip)
{
    // Seeks to the offset plus skip through off_t with POSIX fseeko.
    return fseeko(input_, static_cast<off_t>(region.offset + skip), SEEK_SET) == 0;
}

bool BinaryRegionSource::read(unsigned char* bytes, std::size_t count)
{
    // Fewer bytes than the reader found: the file was cut short meanwhile.
    return std::fread(bytes, 1, count, input_) == count;
}

}  // namespace bin2load
