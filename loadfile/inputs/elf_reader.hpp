#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "loadfile/inputs/region.hpp"

namespace bin2load {

enum class ElfEnding {
    Read,             // the regions are in address order
    ReadFailed,       // a read or a seek of the file failed
    NotElf,           // no ELF identification, or a class or byte order unknown
    Truncated,        // the file ends inside its header or program headers
    SegmentPastEnd,   // a loadable segment's bytes lie past the end of the file
    AddressTooLarge,  // a loadable segment reaches 4 GiB or past
    Overlap,          // two loadable segments give the same byte address
};

struct ElfRegions {
    ElfEnding ending;
    std::vector<Region> regions;
    std::uint64_t address = 0;  // where two segments overlap
};

// The regions of an ELF file of either class (32 or 64 bits) and byte
// order: the file bytes of each loadable segment (PT_LOAD: p_filesz bytes
// from p_offset) at its physical address, as objcopy -O binary places them;
// the zeros past p_filesz (bss) are not the file's to give. No section is
// needed.
ElfRegions read_elf_regions(std::FILE* input);

}  // namespace bin2load
