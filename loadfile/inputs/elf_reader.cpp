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
constexpr std::uint32_t loadable = 1;       // PT_LOAD
constexpr std::uint32_t thread_local_ = 7;  // PT_TLS
// e_phnum's value that says the count is in the first section header's sh_info.
constexpr std::uint64_t count_elsewhere = 0xFFFF;  // PN_XNUM
// Table entries read at a time.
constexpr std::uint64_t entries_at_once = 4096;

// Where the fields are in each class: the file header's, a program header's
// and a section header's.
struct Layout {
    std::size_t header_size;
    std::size_t program_headers_at;   // e_phoff
    std::size_t field_size;           // of an offset or an address
    std::size_t entry_size_at;        // e_phentsize
    std::size_t entry_count_at;       // e_phnum
    std::size_t offset_at;            // p_offset
    std::size_t virtual_address_at;   // p_vaddr
    std::size_t physical_address_at;  // p_paddr
    std::size_t file_size_at;         // p_filesz
    std::size_t memory_size_at;       // p_memsz
    std::size_t smallest_entry;
    std::size_t section_headers_at;     // e_shoff
    std::size_t section_entry_size_at;  // e_shentsize
    std::size_t section_count_at;       // e_shnum
    std::size_t section_flags_at;       // sh_flags (a field wide)
    std::size_t section_address_at;     // sh_addr
    std::size_t section_offset_at;      // sh_offset
    std::size_t section_size_at;        // sh_size
    std::size_t section_info_at;        // sh_info (4 bytes)
    std::size_t smallest_section_entry;
};

constexpr Layout layout_32 = {52, 28, 4,  42, 44, 4,  8,  12, 16, 20,
                              32, 32, 46, 48, 8,  12, 16, 20, 28, 40};
constexpr Layout layout_64 = {64, 32, 8,  54, 56, 8,  16, 24, 32, 40,
                              56, 40, 58, 60, 8,  16, 24, 32, 44, 64};

constexpr std::uint32_t no_section = 0;      // SHT_NULL
constexpr std::uint32_t no_file_bytes = 8;   // SHT_NOBITS: .bss
constexpr std::uint64_t takes_memory = 0x2;  // SHF_ALLOC
constexpr std::uint64_t per_thread = 0x400;  // SHF_TLS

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

// Whether `inner` (from `at`, `size` long) lies within the range from
// `from`, `length` long.
bool within(std::uint64_t at, std::uint64_t size, std::uint64_t from, std::uint64_t length)
{
    return at >= from && at - from <= length && size <= length - (at - from);
}

// The entries of a table of the file, a block at a time: `each(k, entry)`
// for each; the file has been checked to hold them all.
template <typename Each>
bool read_table(std::FILE* input, std::uint64_t at, std::uint64_t entry_size, std::uint64_t entries,
                bool& failed, Each&& each)
{
    std::vector<unsigned char> block;
    for (std::uint64_t first = 0; first < entries; first += entries_at_once) {
        const std::uint64_t count = std::min(entries_at_once, entries - first);
        block.resize(static_cast<std::size_t>(count * entry_size));
        if (!read_at(input, at + first * entry_size, block.data(), block.size(), failed)) {
            return false;
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            each(first + k, block.data() + k * entry_size);
        }
    }
    return true;
}

// A program header as sections are matched with it.
struct Segment {
    std::uint64_t offset;
    std::uint64_t file_size;
    std::uint64_t virtual_address;
    std::uint64_t memory_size;
    std::uint64_t load_address;  // p_paddr, as load_address() takes it
    std::uint64_t index;         // among the program headers
};

// The segments a section may be in, in file order, with the furthest file
// end of each and all before it, so that a look for the ones holding a
// section stops where none before can reach it: time grows with the
// segments that overlap, never with all of them for every section.
class SegmentFinder {
public:
    explicit SegmentFinder(std::vector<Segment> segments) : segments_(std::move(segments))
    {
        std::sort(segments_.begin(), segments_.end(),
                  [](const Segment& a, const Segment& b) { return a.offset < b.offset; });
        std::uint64_t furthest = 0;
        for (const Segment& segment : segments_) {
            furthest = std::max(furthest, segment.offset + segment.file_size);
            furthest_end_.push_back(furthest);
        }
    }

    // The first segment in program-header order whose file bytes hold the
    // section's and whose addresses hold its address, as objcopy takes it.
    const Segment* holding(std::uint64_t offset, std::uint64_t size, std::uint64_t address) const
    {
        const auto after = std::upper_bound(
            segments_.begin(), segments_.end(), offset,
            [](std::uint64_t at, const Segment& segment) { return at < segment.offset; });
        const Segment* first = nullptr;
        for (auto k = static_cast<std::size_t>(after - segments_.begin()); k-- > 0;) {
            if (furthest_end_[k] < offset + size) {
                break;
            }
            const Segment& segment = segments_[k];
            if (within(offset, size, segment.offset, segment.file_size) &&
                within(address, size, segment.virtual_address, segment.memory_size) &&
                (first == nullptr || segment.index < first->index)) {
                first = &segment;
            }
        }
        return first;
    }

private:
    std::vector<Segment> segments_;
    std::vector<std::uint64_t> furthest_end_;
};

// The program headers' loadable and thread-local segments, checked to lie
// in the file, and whether every physical address is 0 with more than one
// loadable segment, which leaves no way to tell load addresses apart.
struct ProgramHeaders {
    std::vector<Segment> loadable;
    std::vector<Segment> thread_local_;
    bool no_load_addresses = false;
};

ElfEnding read_program_headers(std::FILE* input, const unsigned char* header, const Layout& layout,
                               bool big, std::uint64_t size, std::uint64_t entries,
                               ProgramHeaders& read, bool& failed)
{
    const std::uint64_t table_at =
        number_at(header + layout.program_headers_at, layout.field_size, big);
    const std::uint64_t entry_size = number_at(header + layout.entry_size_at, 2, big);
    if (entries > 0 && entry_size < layout.smallest_entry) {
        return ElfEnding::Truncated;
    }
    if (table_at > size || (entries > 0 && entries > (size - table_at) / entry_size)) {
        return ElfEnding::Truncated;
    }
    ElfEnding ending = ElfEnding::Read;
    bool any_physical = false;
    std::uint64_t loaded_with_memory = 0;
    const bool whole =
        read_table(input, table_at, entry_size, entries, failed,
                   [&](std::uint64_t k, const unsigned char* entry) {
                       const auto type = static_cast<std::uint32_t>(number_at(entry, 4, big));
                       const std::uint64_t physical =
                           number_at(entry + layout.physical_address_at, layout.field_size, big);
                       const Segment segment{
                           number_at(entry + layout.offset_at, layout.field_size, big),
                           number_at(entry + layout.file_size_at, layout.field_size, big),
                           number_at(entry + layout.virtual_address_at, layout.field_size, big),
                           number_at(entry + layout.memory_size_at, layout.field_size, big),
                           load_address(physical),
                           k};
                       any_physical = any_physical || physical != 0;
                       if (type != loadable && type != thread_local_) {
                           return;
                       }
                       if (type == loadable &&
                           (segment.offset > size || segment.file_size > size - segment.offset)) {
                           ending = ElfEnding::SegmentPastEnd;
                       }
                       // Its bytes' addresses would wrap past 2^64 to low ones.
                       if (segment.file_size >
                           std::numeric_limits<std::uint64_t>::max() - segment.load_address) {
                           ending = ElfEnding::AddressTooLarge;
                       }
                       loaded_with_memory += type == loadable && segment.memory_size != 0 ? 1 : 0;
                       (type == loadable ? read.loadable : read.thread_local_).push_back(segment);
                   });
    if (!whole) {
        return failed ? ElfEnding::ReadFailed : ElfEnding::Truncated;
    }
    read.no_load_addresses = !any_physical && loaded_with_memory > 1;
    return ending;
}

// Where the section headers are: `entries` of `entry_size` bytes from `at`.
struct SectionTable {
    std::uint64_t at;
    std::uint64_t entry_size;
    std::uint64_t entries;
};

// The regions of a file that has section headers: each section with
// contents that takes memory, at its load address as objcopy -O binary
// places it: in the segment that holds both its file bytes and its
// address, that segment's physical address plus the section's place in
// its file bytes; in none, its own address. The file and program headers
// and the padding a linker leaves around sections are not the firmware's.
ElfEnding read_section_regions(std::FILE* input, const SectionTable& table, const Layout& layout,
                               bool big, std::uint64_t size, const ProgramHeaders& programs,
                               std::vector<Region>& regions, bool& failed)
{
    const SegmentFinder loadable(programs.loadable);
    const SegmentFinder thread_local_(programs.thread_local_);
    ElfEnding ending = ElfEnding::Read;
    const bool whole =
        read_table(input, table.at, table.entry_size, table.entries, failed,
                   [&](std::uint64_t, const unsigned char* entry) {
                       const auto type = static_cast<std::uint32_t>(number_at(entry + 4, 4, big));
                       const std::uint64_t flags =
                           number_at(entry + layout.section_flags_at, layout.field_size, big);
                       const std::uint64_t address =
                           number_at(entry + layout.section_address_at, layout.field_size, big);
                       const std::uint64_t offset =
                           number_at(entry + layout.section_offset_at, layout.field_size, big);
                       const std::uint64_t bytes =
                           number_at(entry + layout.section_size_at, layout.field_size, big);
                       if (type == no_section || type == no_file_bytes ||
                           (flags & takes_memory) == 0 || bytes == 0) {
                           return;
                       }
                       if (!within(offset, bytes, 0, size)) {
                           ending = ElfEnding::SectionPastEnd;
                           return;
                       }
                       const Segment* segment =
                           programs.no_load_addresses
                               ? nullptr
                               : ((flags & per_thread) != 0 ? thread_local_ : loadable)
                                     .holding(offset, bytes, address);
                       regions.push_back({segment != nullptr
                                              ? segment->load_address + (offset - segment->offset)
                                              : load_address(address),
                                          offset, bytes});
                   });
    if (!whole) {
        return failed ? ElfEnding::ReadFailed : ElfEnding::Truncated;
    }
    return ending;
}

// Sections next to one another, in addresses and in the file, are one
// region; so are sections over the same bytes at the same addresses.
void join_neighbours(std::vector<Region>& regions)
{
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) {
        return a.address != b.address ? a.address < b.address : a.size > b.size;
    });
    std::vector<Region> joined;
    for (const Region& region : regions) {
        if (!joined.empty()) {
            Region& last = joined.back();
            const bool same_place = region.address - last.address == region.offset - last.offset;
            if (same_place && region.address <= last.address + last.size) {
                last.size = std::max(last.size, region.address + region.size - last.address);
                continue;
            }
        }
        joined.push_back(region);
    }
    regions = std::move(joined);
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
    // The first section header, where counts too large for the header are.
    const std::uint64_t sections_at =
        number_at(header.data() + layout.section_headers_at, layout.field_size, big);
    const std::uint64_t section_entry_size =
        number_at(header.data() + layout.section_entry_size_at, 2, big);
    const bool has_sections = sections_at != 0;
    if (has_sections && (section_entry_size < layout.smallest_section_entry || sections_at > size ||
                         section_entry_size > size - sections_at)) {
        return {ElfEnding::Truncated, {}};
    }
    std::array<unsigned char, 64> section_zero{};
    if (has_sections &&
        !read_at(input, sections_at, section_zero.data(), layout.smallest_section_entry, failed)) {
        return {failed ? ElfEnding::ReadFailed : ElfEnding::Truncated, {}};
    }
    // Counts too large for the header are in the first section header:
    // the program headers' in its sh_info, the sections' in its sh_size.
    std::uint64_t entries = number_at(header.data() + layout.entry_count_at, 2, big);
    if (entries == count_elsewhere && has_sections) {
        entries = number_at(section_zero.data() + layout.section_info_at, 4, big);
    }
    SectionTable sections{sections_at, section_entry_size,
                          number_at(header.data() + layout.section_count_at, 2, big)};
    if (sections.entries == 0 && has_sections) {
        sections.entries =
            number_at(section_zero.data() + layout.section_size_at, layout.field_size, big);
    }
    if (has_sections && sections.entries > (size - sections_at) / section_entry_size) {
        return {ElfEnding::Truncated, {}};
    }
    ProgramHeaders programs;
    const ElfEnding programmed =
        read_program_headers(input, header.data(), layout, big, size, entries, programs, failed);
    if (programmed != ElfEnding::Read) {
        return {programmed, {}};
    }
    if (programs.loadable.empty()) {
        return {ElfEnding::NothingLoaded, {}};
    }
    ElfRegions read{ElfEnding::Read, {}};
    read.big_endian = big;
    if (has_sections && sections.entries > 0) {
        const ElfEnding sectioned = read_section_regions(input, sections, layout, big, size,
                                                         programs, read.regions, failed);
        if (sectioned != ElfEnding::Read) {
            return {sectioned, {}};
        }
        join_neighbours(read.regions);
    } else {
        // Without section headers, what each loadable segment's file holds.
        for (const Segment& segment : programs.loadable) {
            read.regions.push_back({segment.load_address, segment.offset, segment.file_size});
        }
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
