#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "loadfile/inputs/region.hpp"
#include "loadfile/inputs/text_record.hpp"

namespace bin2load {

enum class TextFormat { IntelHex, SRecords };

enum class TextEnding {
    Read,         // the regions are in address order
    ReadFailed,   // a read or a seek of the file failed
    BadLine,      // a line that is not a record the format allows there
    NoEndRecord,  // the file ends before its end record: it may have been cut short
    Overlap,      // two records give the same byte address
};

struct TextRegions {
    TextEnding ending;
    std::vector<Region> regions;
    std::vector<unsigned char> bytes;  // the regions' bytes, each region's from its offset
    LineProblem problem = LineProblem::None;
    std::uint64_t line = 0;     // of the bad line, or of the record that gives a byte again
    std::uint64_t address = 0;  // the lowest byte address two records give
};

// The regions of an Intel HEX or S-record file, every line checked: runs of
// bytes that go on from one another, whatever the order of their records,
// in address order; their bytes are decoded once and held. Lines may end in
// LF, CR LF or CR, and end in blanks; a UTF-8 byte order mark may begin the
// file; after the end record only blank lines are taken. A DOS end-of-file
// byte (0x1A) ends the text, what follows it unread. Time is linear in the
// records given in address order, and n log n in any other order.
TextRegions read_text_regions(std::FILE* input, TextFormat format);

// The bytes of regions held in memory, as read_text_regions gives them.
class HeldRegionSource final : public RegionSource {
public:
    explicit HeldRegionSource(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    bool start(const Region& region, std::uint64_t skip) override;
    bool read(unsigned char* bytes, std::size_t count) override;

private:
    const std::vector<unsigned char>& bytes_;
    std::uint64_t next_ = 0;
};

}  // namespace bin2load
