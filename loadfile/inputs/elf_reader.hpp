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
    Truncated,        // the file ends inside its header, program or section headers
    NothingLoaded,    // no loadable segment: an object file, not a linked program
    SegmentPastEnd,   // a loadable segment's bytes lie past the end of the file
    SectionPastEnd,   // an allocated section's bytes lie past the end of the file
    AddressTooLarge,  // what a loadable segment gives reaches 4 GiB or past
    Overlap,          // two loadable segments give the same byte address
};

struct ElfRegions {
    ElfEnding ending;
    std::vector<Region> regions;
    std::uint64_t address = 0;  // where two segments overlap
    bool big_endian = false;    // the file's byte order, which its words are in
};

// The regions of an ELF file of either class (32 or 64 bits) and byte
// order, as objcopy -O binary places them: the file bytes of each section
// with contents that takes memory, at its load address. That is, in the
// first segment (PT_LOAD; PT_TLS for a thread-local section) whose file
// bytes hold the section's and whose addresses hold its address, the
// segment's physical address plus the section's place in the segment's
// file bytes; in no such segment, or where every physical address is 0
// and more than one segment loads, the section's own address. Headers and
// padding in a segment are not written, nor the zeros past p_filesz (bss).
// A file with no section headers gives each loadable segment's file bytes
// whole. An ELF64 address that is a 32-bit one sign-extended, as 64-bit
// MIPS links its kernel segments, is taken as its low 32 bits. Counts too
// large for the file header (more than 65,534 program headers, 65,279
// sections) are read from the first section header. Time grows with the
// sections and segments, and with segments that overlap in the file.
ElfRegions read_elf_regions(std::FILE* input);

}  // namespace bin2load
