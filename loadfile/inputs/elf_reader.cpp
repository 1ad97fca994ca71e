#include "loadfile/inputs/elf_reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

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
constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;

// Where the fields are in each class: the file header's and a program header's.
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
};

constexpr Layout layout_32 = {52, 28, 4, 42, 44, 4, 12, 16, 32};
constexpr Layout layout_64 = {64, 32, 8, 54, 56, 8, 24, 32, 56};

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

std::uint64_t file_size(std::FILE* input, bool& failed)
{
    failed = fseeko(input, 0, SEEK_END) != 0;
    const off_t end = failed ? 0 : ftello(input);
    failed = failed || end < 0;
    return failed ? 0 : static_cast<std::uint64_t>(end);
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
    ElfRegions read{ElfEnding::Read, {}};
    std::array<unsigned char, 56> entry{};
    for (std::uint64_t k = 0; k < entries; ++k) {
        if (!read_at(input, table_at + k * entry_size, entry.data(), layout.smallest_entry,
                     failed)) {
            return {failed ? ElfEnding::ReadFailed : ElfEnding::Truncated, {}};
        }
        if (number_at(entry.data(), 4, big) != loadable) {
            continue;
        }
        const Region region{
            number_at(entry.data() + layout.physical_address_at, layout.field_size, big),
            number_at(entry.data() + layout.offset_at, layout.field_size, big),
            number_at(entry.data() + layout.file_size_at, layout.field_size, big)};
        if (region.offset > size || region.size > size - region.offset) {
            return {ElfEnding::SegmentPastEnd, {}};
        }
        if (region.size > 0 &&
            (region.address >= four_gib || region.size > four_gib - region.address)) {
            return {ElfEnding::AddressTooLarge, {}};
        }
        read.regions.push_back(region);
    }
    Overlap overlap{};
    if (!put_in_address_order(read.regions, overlap)) {
        return {ElfEnding::Overlap, {}, overlap.address};
    }
    return read;
}

}  // namespace bin2load
