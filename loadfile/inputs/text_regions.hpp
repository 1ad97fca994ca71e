#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "loadfile/inputs/region.hpp"
#include "loadfile/inputs/text_lines.hpp"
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
    LineProblem problem = LineProblem::None;
    std::uint64_t line = 0;     // of the bad line, or of a record where two overlap
    std::uint64_t address = 0;  // where two records overlap
};

// The regions of an Intel HEX or S-record file, every line checked: runs of
// data records that go on from one another's last byte, each region's offset
// where its first byte's hex digits are. Blank lines, trailing blanks and
// CR LF line ends are taken; after the end record only blank lines are.
// Memory grows with the number of such runs, never with the bytes.
TextRegions read_text_regions(std::FILE* input, TextFormat format);

// Decodes the regions' bytes again when they are converted.
class TextRegionSource final : public RegionSource {
public:
    TextRegionSource(std::FILE* input, TextFormat format);
    bool start(const Region& region, std::uint64_t skip) override;
    bool read(unsigned char* bytes, std::size_t count) override;

private:
    bool next_data();

    TextLines lines_;
    DataFinder find_data_;
    std::array<unsigned char, record_bytes_room> record_{};
    std::size_t pending_from_ = 0;  // the record's bytes not given yet
    std::size_t pending_to_ = 0;
};

}  // namespace bin2load
