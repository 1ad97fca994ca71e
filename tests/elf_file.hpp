#pragma once

// ELF files made by the tests: as small as they need, of either class and
// byte order, each segment where the test says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace test_support {

// A program header: its type (1 for a loadable segment) and where its bytes
// are in the file and go in memory.
struct Segment {
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t physical_address;
    std::uint64_t file_size;
};

// A section header: its type (1 contents, 8 none: a bss), its flags (2:
// it takes memory) and where its bytes are in the file.
struct Section {
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t offset;
    std::uint64_t size;
};

// A section's run address (sh_addr): in the first segment that holds its
// file bytes, where that segment runs them; in none, its offset plus
// 0x40000.
inline std::uint64_t run_address_of(const Section& section, const std::vector<Segment>& segments)
{
    for (const Segment& segment : segments) {
        if (segment.type == 1 && section.offset >= segment.offset &&
            section.offset + section.size <= segment.offset + segment.file_size) {
            return segment.physical_address + 0x40000 + (section.offset - segment.offset);
        }
    }
    return section.offset + 0x40000;
}

inline void put_number(std::string& file, std::size_t at, std::uint64_t number, std::size_t size,
                       bool big)
{
    for (std::size_t k = 0; k < size; ++k) {
        file[at + (big ? size - 1 - k : k)] = static_cast<char>(number >> (8 * k));
    }
}

// An ELF file of `size` bytes, random but for its header and the program
// headers after it, and the section headers at `sections_at` if there are
// any. Each segment's run address (p_vaddr) is apart from its physical one,
// and it has zeros past its file bytes (a bss).
inline std::string elf_file(bool is_64, bool big, const std::vector<Segment>& segments,
                            std::size_t size, const std::vector<Section>& sections = {},
                            std::size_t sections_at = 0)
{
    const std::size_t header = is_64 ? 64 : 52;
    const std::size_t entry = is_64 ? 56 : 32;
    const std::size_t field = is_64 ? 8 : 4;
    std::string file = test_support::random_bytes(size, 9);
    file.replace(0, header + entry * segments.size(),
                 std::string(header + entry * segments.size(), '\0'));
    file.replace(0, 4,
                 "\x7F"
                 "ELF");
    file[4] = is_64 ? 2 : 1;
    file[5] = big ? 2 : 1;
    file[6] = 1;
    put_number(file, is_64 ? 32 : 28, header, field, big);  // e_phoff
    put_number(file, is_64 ? 54 : 42, entry, 2, big);       // e_phentsize
    put_number(file, is_64 ? 56 : 44, segments.size(), 2, big);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const std::size_t at = header + k * entry;
        put_number(file, at, segments[k].type, 4, big);
        put_number(file, at + (is_64 ? 8 : 4), segments[k].offset, field, big);
        put_number(file, at + (is_64 ? 16 : 8), segments[k].physical_address + 0x40000, field,
                   big);  // p_vaddr: the run address, never the one taken
        put_number(file, at + (is_64 ? 24 : 12), segments[k].physical_address, field, big);
        put_number(file, at + (is_64 ? 32 : 16), segments[k].file_size, field, big);
        put_number(file, at + (is_64 ? 40 : 20), segments[k].file_size + 64, field, big);  // bss
    }
    if (!sections.empty()) {
        const std::size_t section_entry = is_64 ? 64 : 40;
        file.replace(sections_at, section_entry * sections.size(),
                     std::string(section_entry * sections.size(), '\0'));
        put_number(file, is_64 ? 40 : 32, sections_at, field, big);  // e_shoff
        put_number(file, is_64 ? 58 : 46, section_entry, 2, big);    // e_shentsize
        put_number(file, is_64 ? 60 : 48, sections.size(), 2, big);  // e_shnum
        for (std::size_t k = 0; k < sections.size(); ++k) {
            const std::size_t at = sections_at + k * section_entry;
            put_number(file, at + 4, sections[k].type, 4, big);
            put_number(file, at + 8, sections[k].flags, field, big);
            put_number(file, at + (is_64 ? 16 : 12), run_address_of(sections[k], segments), field,
                       big);
            put_number(file, at + (is_64 ? 24 : 16), sections[k].offset, field, big);
            put_number(file, at + (is_64 ? 32 : 20), sections[k].size, field, big);
        }
    }
    return file;
}

}  // namespace test_support
