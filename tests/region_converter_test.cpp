// Firmware inputs: the ELF reader's regions, and the load file of regions,
// each byte at its own address, checked against a plain model of bytes by
// address.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "elf_file.hpp"
#include "loadfile/image_converter.hpp"
#include "loadfile/inputs/elf_reader.hpp"
#include "test_support.hpp"

namespace {

using namespace bin2load;
using test_support::elf_file;
using test_support::w16;
using test_support::w32;
using test_support::w64;

// What the regions say as a plain model: every byte at its address plus the
// start address, modulo 2^32; a record for every word some byte falls in,
// its other bytes zeros.
std::string modelled_load_file(const std::string& file, const std::vector<Region>& regions,
                               WordWidth width, std::uint32_t start_address)
{
    std::map<std::uint32_t, unsigned char> bytes;
    for (const Region& region : regions) {
        for (std::uint64_t k = 0; k < region.size; ++k) {
            bytes[static_cast<std::uint32_t>(region.address + k + start_address)] =
                static_cast<unsigned char>(file.at(region.offset + k));
        }
    }
    const unsigned size = word_size(width);
    std::map<std::uint32_t, std::vector<unsigned char>> words;
    for (const auto& [address, byte] : bytes) {
        auto& word = words.try_emplace(address / size, size, 0).first->second;
        word[address % size] = byte;
    }
    std::string text = start_address == 0 ? test_support::header : "";
    for (const auto& [word_address, word] : words) {
        const unsigned char* word_bytes = word.data();  // a binding no lambda may capture
        const std::uint64_t value = with_word_width(
            width, [&](auto constant) { return read_word<decltype(constant)::value>(word_bytes); });
        char line[48];
        std::snprintf(line, sizeof line, "%X   %0*llX\n", static_cast<unsigned>(word_address),
                      static_cast<int>(size * 2), static_cast<unsigned long long>(value));
        text += line;
    }
    return text;
}

std::string converted(const std::string& file, const std::vector<Region>& regions, WordWidth width,
                      std::uint32_t start_address, const BatchKernel& kernel)
{
    std::FILE* input = test_support::scratch_file_holding(file);
    ConversionResult result{};
    std::string text = test_support::written_text([&](OutputBuffer& output) {
        BinaryRegionSource source(input);
        result = convert_regions(source, regions, output, width, start_address, kernel);
    });
    std::fclose(input);
    EXPECT_EQ(result, ConversionResult::Completed);
    return text;
}

TEST(Regions, EachByteAtItsAddressWordsNoByteFallsInLeftOut)
{
    const std::string file = test_support::random_bytes(300000, 5);
    struct Case {
        const char* name;
        std::vector<Region> regions;  // in address order
    };
    const Case cases[] = {
        {"a ROM and a RAM far apart", {{0x1000, 0, 5}, {0x80000000, 100, 3}}},
        {"two regions in one word", {{0x10, 0, 3}, {0x13, 10, 2}, {0x15, 20, 1}}},
        {"a byte alone", {{0x1, 7, 1}}},
        {"more than a block, from an odd address", {{0x3, 1000, 200001}}},
        {"up to the top of the address space", {{0xFFFFFFF0, 0, 16}}},
        {"none", {}},
    };
    for (const Case& c : cases) {
        for (WordWidth width : all_word_widths) {
            for (std::uint32_t start : {0u, 0x20u, 0x7u, 0xFFFFFFFEu}) {
                SCOPED_TRACE(std::string(c.name) + ", width " +
                             std::to_string(width_in_bits(width)) + ", start " +
                             std::to_string(start));
                const std::string expected = modelled_load_file(file, c.regions, width, start);
                for (const BatchKernel* kernel : batch_kernels()) {
                    if (kernel->runs_here()) {
                        ASSERT_TRUE(converted(file, c.regions, width, start, *kernel) == expected)
                            << kernel->name;
                    }
                }
            }
        }
    }
}

ElfRegions regions_of(const std::string& file)
{
    std::FILE* input = test_support::scratch_file_holding(file);
    ElfRegions read = read_elf_regions(input);
    std::fclose(input);
    return read;
}

TEST(Elf, LoadableSegmentsAtTheirPhysicalAddressesInAddressOrder)
{
    for (const bool is_64 : {false, true}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(is_64 ? "64" : "32") + (big ? "-bit big" : "-bit little"));
            // Out of address order in the file; a note and an empty segment between.
            const std::string file = elf_file(is_64, big,
                                              {{1, 0x300, 0x80000000, 0x40},
                                               {4, 0x200, 0x0, 0x10},
                                               {1, 0x200, 0x1000, 0x81},
                                               {1, 0x100, 0x2000, 0}},
                                              0x400);
            const ElfRegions read = regions_of(file);
            ASSERT_EQ(read.ending, ElfEnding::Read);
            ASSERT_EQ(read.regions.size(), 2u);
            EXPECT_EQ(read.regions[0].address, 0x1000u);
            EXPECT_EQ(read.regions[0].offset, 0x200u);
            EXPECT_EQ(read.regions[0].size, 0x81u);
            EXPECT_EQ(read.regions[1].address, 0x80000000u);
            EXPECT_EQ(read.regions[1].offset, 0x300u);
        }
    }
}

TEST(Elf, RefusesWhatItCannotPlace)
{
    struct Case {
        const char* name;
        std::string file;
        ElfEnding ending;
    };
    const std::string whole = elf_file(true, false, {{1, 0x100, 0x10, 0x10}}, 0x200);
    const Case cases[] = {
        {"no ELF",
         "\x7F"
         "ELG and more than sixteen bytes",
         ElfEnding::NotElf},
        {"too short to say",
         "\x7F"
         "EL",
         ElfEnding::NotElf},
        {"a class of its own",
         std::string("\x7F"
                     "ELF\x03\x01",
                     6) +
             std::string(64, '\0'),
         ElfEnding::NotElf},
        {"cut in its header", whole.substr(0, 40), ElfEnding::Truncated},
        {"cut in its program headers", whole.substr(0, 70), ElfEnding::Truncated},
        {"a segment past the end", elf_file(false, true, {{1, 0x100, 0, 0x101}}, 0x200),
         ElfEnding::SegmentPastEnd},
        {"a segment reaching 4 GiB", elf_file(true, true, {{1, 0x100, 0xFFFFFFF8, 9}}, 0x200),
         ElfEnding::AddressTooLarge},
        {"a segment at 4 GiB", elf_file(true, false, {{1, 0x100, 0x100000000, 1}}, 0x200),
         ElfEnding::AddressTooLarge},
        {"two segments over one byte",
         elf_file(false, false, {{1, 0x100, 0x10, 0x10}, {1, 0x180, 0x1F, 4}}, 0x200),
         ElfEnding::Overlap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElfRegions read = regions_of(c.file);
        EXPECT_EQ(read.ending, c.ending);
        if (c.ending == ElfEnding::Overlap) {
            EXPECT_EQ(read.address, 0x1Fu);
        }
    }
    // A segment that ends at the top of the address space is the last one taken.
    EXPECT_EQ(regions_of(elf_file(true, false, {{1, 0x100, 0xFFFFFFF8, 8}}, 0x200)).ending,
              ElfEnding::Read);
}

}  // namespace
