#include "loadfile/inputs/elf_reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace bin2load {

namespace {

constexpr std::array<unsigned char, 4> elf_magic = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t identification_size = 16;
constexpr int class_at = 4;
constexpr int byte_order_at = 5;
constexpr unsigned char class_32 = 1;
constexpr unsigned char class_64 = 2;
constexpr unsigned char little_endian = 1;
constexpr unsigned char big_endian = 2;
constexpr std::uint32_t loadable = 1;  // PT_LOAD

// Where the fields are in each class: the file header's, a program header's
// and a section header's.
struct Layout {
    std::size_t header_size;
    std::size_t program_headers_at;   // e_phoff
    std::size_t field_size;           // of an offset or an address
    std::size_t entry_size_at;        // e_phentsize
    std::size_t entry_count_at;       // e_phnum
    std::size_t offset_at;            // p_offset
    std::size_t physical_address_at;  // p_paddr
    std::size_t file_size_at;         // p_filesz
    std::size_t smallest_entry;
    std::size_t section_headers_at;     // e_shoff
    std::size_t section_entry_size_at;  // e_shentsize
    std::size_t section_count_at;       // e_shnum
    std::size_t section_flags_at;       // sh_flags (a field wide)
    std::size_t section_offset_at;      // sh_offset
    std::size_t section_size_at;        // sh_size
    std::size_t smallest_section_entry;
};

constexpr Layout layout_32 = {52, 28, 4, 42, 44, 4, 12, 16, 32, 32, 46, 48, 8, 16, 20, 40};
constexpr Layout layout_64 = {64, 32, 8, 54, 56, 8, 24, 32, 56, 40, 58, 60, 8, 24, 32, 64};

constexpr std::uint32_t no_section = 0;      // SHT_NULL
constexpr std::uint32_t no_file_bytes = 8;   // SHT_NOBITS: .bss
constexpr std::uint64_t takes_memory = 0x2;  // SHF_ALLOC

// Reads `size` bytes at `at`; false where the file is shorter.
bool read_at(std::FILE* input, std::uint64_t at, unsigned char* bytes, std::size_t size,
             bool& failed)
{
    if (fseeko(input, static_cast<off_t>(at), SEEK_SET) != 0) {
        failed = true;
        return false;
    }
    const std::size_t got = std::fread(bytes, 1, size, input);
    failed = got != size && std::ferror(input) != 0;
    return got == size;
}

// An unsigned number of `size` bytes at `bytes`, in the file's byte order.
std::uint64_t number_at(const unsigned char* bytes, std::size_t size, bool big)
{
    std::uint64_t number = 0;
    for (std::size_t k = 0; k < size; ++k) {
        const unsigned char byte = big ? bytes[k] : bytes[size - 1 - k];
        number = number << 8 | byte;
    }
    return number;
}

// 64-bit MIPS toolchains link 32-bit kernel-segment addresses sign-extended
// (0xBE000000 as 0xFFFFFFFFBE000000), as the processor sees them; the
// memory holds them at the 32-bit address, which is where objcopy puts
// them too. Any other address past 32 bits stays out of reach.
std::uint64_t load_address(std::uint64_t address)
{
    constexpr std::uint64_t upper_half = 0xFFFFFFFF00000000;
    constexpr std::uint64_t sign_bit = 0x80000000;
    if ((address & upper_half) == upper_half && (address & sign_bit) != 0) {
        return address & ~upper_half;
    }
    return address;
}

std::uint64_t file_size(std::FILE* input, bool& failed)
{
    failed = fseeko(input, 0, SEEK_END) != 0;
    const off_t end = failed ? 0 : ftello(input);
    failed = failed || end < 0;
    return failed ? 0 : static_cast<std::uint64_t>(end);
}

// The part of `segment` that the file bytes from `offset` on, `size` of
// them, make: where they go and where they are.
Region part_of_segment(const Region& segment, std::uint64_t offset, std::uint64_t size)
{
    return {segment.address + (offset - segment.offset), offset, size};
}

// The runs of a segment's file bytes that its sections give, `pieces` being
// their file ranges in it: sorted, and those that touch or overlap made one.
void add_section_runs(const Region& segment, std::vector<Region>& pieces,
                      std::vector<Region>& regions)
{
    std::sort(pieces.begin(), pieces.end(),
              [](const Region& a, const Region& b) { return a.offset < b.offset; });
    std::size_t run = 0;
    for (std::size_t k = 1; k <= pieces.size(); ++k) {
        const std::uint64_t run_end = pieces[run].offset + pieces[run].size;
        if (k < pieces.size() && pieces[k].offset <= run_end) {
            const std::uint64_t end = std::max(run_end, pieces[k].offset + pieces[k].size);
            pieces[run].size = end - pieces[run].offset;
            continue;
        }
        regions.push_back(part_of_segment(segment, pieces[run].offset, pieces[run].size));
        run = k;
    }
}

// The regions of a file that has section headers: the file bytes of each
// section that takes memory and has contents, where its loadable segment
// puts them, as objcopy -O binary places them. The file and program headers
// and the padding a linker leaves in a segment around its sections are not
// the firmware's. A file without section headers gives its segments whole.
ElfEnding read_section_regions(std::FILE* input, const unsigned char* header, const Layout& layout,
                               bool big, std::uint64_t size, const std::vector<Region>& segments,
                               std::vector<Region>& regions, bool& failed)
{
    const std::uint64_t table_at =
        number_at(header + layout.section_headers_at, layout.field_size, big);
    const std::uint64_t entry_size = number_at(header + layout.section_entry_size_at, 2, big);
    std::uint64_t entries = number_at(header + layout.section_count_at, 2, big);
    if (table_at == 0) {
        regions = segments;
        return ElfEnding::Read;
    }
    if (entry_size < layout.smallest_section_entry || table_at > size ||
        entry_size > size - table_at) {
        return ElfEnding::Truncated;
    }
    std::array<unsigned char, 64> entry{};
    const auto read_entry = [&](std::uint64_t k) {
        return read_at(input, table_at + k * entry_size, entry.data(),
                       layout.smallest_section_entry, failed);
    };
    // More sections than e_shnum holds: their number is the first entry's sh_size.
    if (entries == 0) {
        if (!read_entry(0)) {
            return failed ? ElfEnding::ReadFailed : ElfEnding::Truncated;
        }
        entries = number_at(entry.data() + layout.section_size_at, layout.field_size, big);
    }
    if (entries == 0) {
        regions = segments;
        return ElfEnding::Read;
    }
    if (entries > (size - table_at) / entry_size) {
        return ElfEnding::Truncated;
    }
    std::vector<std::vector<Region>> pieces(segments.size());
    for (std::uint64_t k = 0; k < entries; ++k) {
        if (!read_entry(k)) {
            return failed ? ElfEnding::ReadFailed : ElfEnding::Truncated;
        }
        const std::uint32_t type = static_cast<std::uint32_t>(number_at(entry.data() + 4, 4, big));
        const std::uint64_t flags =
            number_at(entry.data() + layout.section_flags_at, layout.field_size, big);
        const std::uint64_t offset =
            number_at(entry.data() + layout.section_offset_at, layout.field_size, big);
        const std::uint64_t bytes =
            number_at(entry.data() + layout.section_size_at, layout.field_size, big);
        if (type == no_section || type == no_file_bytes || (flags & takes_memory) == 0 ||
            bytes == 0) {
            continue;
        }
        // A section outside every loadable segment's file bytes is not loaded.
        for (std::size_t which = 0; which < segments.size(); ++which) {
            const Region& segment = segments[which];
            if (offset >= segment.offset && offset - segment.offset <= segment.size &&
                bytes <= segment.size - (offset - segment.offset)) {
                pieces[which].push_back({0, offset, bytes});
                break;
            }
        }
    }
    for (std::size_t which = 0; which < segments.size(); ++which) {
        if (!pieces[which].empty()) {
            add_section_runs(segments[which], pieces[which], regions);
        }
    }
    return ElfEnding::Read;
}

}  // namespace

ElfRegions read_elf_regions(std::FILE* input)
{
    bool failed = false;
    std::array<unsigned char, 64> header{};
    if (!read_at(input, 0, header.data(), identification_size, failed)) {
        return {failed ? ElfEnding::ReadFailed : ElfEnding::NotElf, {}};
    }
    const unsigned char elf_class = header[class_at];
    const unsigned char byte_order = header[byte_order_at];
    if (!std::equal(elf_magic.begin(), elf_magic.end(), header.begin()) ||
        (elf_class != class_32 && elf_class != class_64) ||
        (byte_order != little_endian && byte_order != big_endian)) {
        return {ElfEnding::NotElf, {}};
    }
    const Layout& layout = elf_class == class_32 ? layout_32 : layout_64;
    const bool big = byte_order == big_endian;
    if (!read_at(input, 0, header.data(), layout.header_size, failed)) {
        return {failed ? ElfEnding::ReadFailed : ElfEnding::Truncated, {}};
    }
    const std::uint64_t size = file_size(input, failed);
    if (failed) {
        return {ElfEnding::ReadFailed, {}};
    }
    const std::uint64_t table_at =
        number_at(header.data() + layout.program_headers_at, layout.field_size, big);
    const std::uint64_t entry_size = number_at(header.data() + layout.entry_size_at, 2, big);
    const std::uint64_t entries = number_at(header.data() + layout.entry_count_at, 2, big);
    if (entries > 0 && entry_size < layout.smallest_entry) {
        return {ElfEnding::Truncated, {}};
    }
    if (table_at > size || entries * entry_size > size - table_at) {
        return {ElfEnding::Truncated, {}};
    }
    std::vector<Region> segments;
    std::array<unsigned char, 64> entry{};
    for (std::uint64_t k = 0; k < entries; ++k) {
        if (!read_at(input, table_at + k * entry_size, entry.data(), layout.smallest_entry,
                     failed)) {
            return {failed ? ElfEnding::ReadFailed : ElfEnding::Truncated, {}};
        }
        if (number_at(entry.data(), 4, big) != loadable) {
            continue;
        }
        const Region segment{load_address(number_at(entry.data() + layout.physical_address_at,
                                                    layout.field_size, big)),
                             number_at(entry.data() + layout.offset_at, layout.field_size, big),
                             number_at(entry.data() + layout.file_size_at, layout.field_size, big)};
        if (segment.offset > size || segment.size > size - segment.offset) {
            return {ElfEnding::SegmentPastEnd, {}};
        }
        // Its sections' addresses would wrap past 2^64 to low ones.
        if (segment.size > std::numeric_limits<std::uint64_t>::max() - segment.address) {
            return {ElfEnding::AddressTooLarge, {}};
        }
        segments.push_back(segment);
    }
    if (segments.empty()) {
        return {ElfEnding::NothingLoaded, {}};
    }
    ElfRegions read{ElfEnding::Read, {}};
    const ElfEnding sectioned = read_section_regions(input, header.data(), layout, big, size,
                                                     segments, read.regions, failed);
    if (sectioned != ElfEnding::Read) {
        return {sectioned, {}};
    }
    for (const Region& region : read.regions) {
        if (region.size > 0 && (region.address >= address_space_end ||
                                region.size > address_space_end - region.address)) {
            return {ElfEnding::AddressTooLarge, {}};
        }
    }
    Overlap overlap{};
    if (!put_in_address_order(read.regions, overlap)) {
        return {ElfEnding::Overlap, {}, overlap.address};
    }
    return read;
}

}  // namespace bin2load
