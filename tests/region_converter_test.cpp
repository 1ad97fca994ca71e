// Firmware inputs: the ELF, Intel HEX and S-record readers' regions, and the load file of regions,
// each byte at its own address, checked against a plain model of bytes by
// address.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "elf_file.hpp"
#include "loadfile/image_converter.hpp"
#include "loadfile/inputs/elf_reader.hpp"
#include "loadfile/inputs/text_lines.hpp"
#include "loadfile/inputs/text_regions.hpp"
#include "test_support.hpp"
#include "text_firmware.hpp"

namespace {

using namespace bin2load;
using test_support::elf_file;
using test_support::w16;
using test_support::w32;
using test_support::w64;

using ByteMap = std::map<std::uint64_t, unsigned char>;

// A plain model of a load file: every byte at its address plus the start
// address, modulo 2^32; a record for every word some byte falls in, its
// other bytes zeros.
std::string modelled_load_file(const ByteMap& given, WordWidth width, std::uint32_t start_address)
{
    // Each byte is moved by the start address and wrapped to 32 bits; e.g. a byte at 0xFFFFFFF0
    // with start 0x20 lands at 0x10.
    std::map<std::uint32_t, unsigned char> bytes;
    for (const auto& [address, byte] : given) {
        bytes[static_cast<std::uint32_t>(address + start_address)] = byte;
    }
    const unsigned size = word_size(width);
    std::map<std::uint32_t, std::vector<unsigned char>> words;
    for (const auto& [address, byte] : bytes) {
        // A word is keyed by byte address divided by the word size. try_emplace makes it
        // zero-filled the first time one of its bytes is seen, and each byte goes to its place
        // address % size within it.
        auto& word = words.try_emplace(address / size, size, 0).first->second;
        word[address % size] = byte;
    }
    // The model expects the header only when the start address is 0.
    std::string text = start_address == 0 ? test_support::header : "";
    for (const auto& [word_address, word] : words) {
        const unsigned char* word_bytes = word.data();  // a binding no lambda may capture
        // with_word_width turns the run-time width into a compile-time constant for read_word,
        // which builds the value from the word's bytes.
        const std::uint64_t value = with_word_width(
            width, [&](auto constant) { return read_word<decltype(constant)::value>(word_bytes); });
        char line[48];
        // The value is padded to two hex digits per byte; the width goes in as an int for the * in
        // %0*llX.
        std::snprintf(line, sizeof line, "%X   %0*llX\n", static_cast<unsigned>(word_address),
                      static_cast<int>(size * 2), static_cast<unsigned long long>(value));
        text += line;
    }
    return text;
}

// What binary regions give: each region's bytes from its offset in the file.
ByteMap bytes_of(const std::string& file, const std::vector<Region>& regions)
{
    // file.at throws if a region runs past the file. A later region at the same address overwrites
    // an earlier one's byte.
    ByteMap bytes;
    for (const Region& region : regions) {
        for (std::uint64_t k = 0; k < region.size; ++k) {
            bytes[region.address + k] = static_cast<unsigned char>(file.at(region.offset + k));
        }
    }
    return bytes;
}

std::string converted(const std::string& file, const std::vector<Region>& regions, WordWidth width,
                      std::uint32_t start_address, const BatchKernel& kernel)
{
    std::FILE* input = test_support::scratch_file_holding(file);
    ConversionResult result{};
    std::string text = test_support::written_text([&](OutputBuffer& output) {
        // The source reads the regions' bytes from the scratch file, which stays open until
        // written_text has returned.
        BinaryRegionSource source(input);
        result = convert_regions(source, regions, output, width, start_address, kernel);
    });
    std::fclose(input);
    EXPECT_EQ(result, ConversionResult::Completed);
    return text;
}

TEST(Regions, EachByteAtItsAddressWordsNoByteFallsInLeftOut)
{
    // A fixed seed gives the same bytes on every run. At 300000 bytes, the file outlasts the
    // largest region (offset 1000, 200001 bytes).
    const std::string file = test_support::random_bytes(300000, 5);
    struct Case {
        const char* name;
        std::vector<Region> regions;  // in address order
    };
    // In "two regions in one word", 0x10 to 0x15 fall in one 32-bit word and one 64-bit word, so
    // their bytes must merge into one record. "up to the top" ends exactly at 2^32.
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
            // Start 0 brings the header. 0x7 shifts bytes across word boundaries, and 0xFFFFFFFE
            // wraps high regions round to low addresses.
            for (std::uint32_t start : {0u, 0x20u, 0x7u, 0xFFFFFFFEu}) {
                SCOPED_TRACE(std::string(c.name) + ", width " +
                             std::to_string(width_in_bits(width)) + ", start " +
                             std::to_string(start));
                const std::string expected =
                    modelled_load_file(bytes_of(file, c.regions), width, start);
                // Each kernel that runs on this machine must give exactly the model's text.
                // Comparing inside ASSERT_TRUE keeps the long texts out of the failure message.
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
            // Segments are given as type, offset, address and size. Type 1 is PT_LOAD and 4 is
            // PT_NOTE.
            const ElfRegions read = regions_of(file);
            ASSERT_EQ(read.ending, ElfEnding::Read);
            // Only the loadable segments that hold bytes remain: the note and the empty segment
            // give no region. The two left are sorted by address although the one at 0x80000000
            // comes first in the file.
            ASSERT_EQ(read.regions.size(), 2u);
            EXPECT_EQ(read.regions[0].address, 0x1000u);
            EXPECT_EQ(read.regions[0].offset, 0x200u);
            EXPECT_EQ(read.regions[0].size, 0x81u);
            EXPECT_EQ(read.regions[1].address, 0x80000000u);
            EXPECT_EQ(read.regions[1].offset, 0x300u);
        }
    }
}

// As objcopy -O binary: the sections with contents that take memory, where
// their segment loads them, or where they run if no segment holds them;
// not the headers or padding a segment holds around them, nor a bss.
TEST(Elf, SectionsGiveTheBytesTheirSegmentsLoad)
{
    using test_support::Section;
    // ELF's SHT_PROGBITS and SHT_NOBITS section types, and its SHF_ALLOC flag.
    constexpr std::uint32_t contents = 1;
    constexpr std::uint32_t bss = 8;
    constexpr std::uint64_t takes_memory = 2;
    const std::vector<test_support::Segment> segments = {{1, 0x100, 0x1000, 0x100},
                                                         {1, 0x200, 0x2000, 0x40}};
    const std::vector<Section> sections = {
        {0, 0, 0, 0},                           // the null section every table starts with
        {contents, takes_memory, 0x120, 0x10},  // after the segment's headers
        {contents, takes_memory, 0x130, 0x8},   // right after it: one run
        {contents, takes_memory, 0x134, 0x4},   // within it
        {contents, takes_memory, 0x180, 0x20},  // after padding: a run of its own
        {bss, takes_memory, 0x1A0, 0x40},
        {contents, 0, 0x1C0, 0x10},             // a comment, a symbol table
        {contents, takes_memory, 0x1F8, 0x10},  // past its segment's file bytes: where it runs
        {contents, takes_memory, 0x240, 0x10},  // in no segment: where it runs
        {contents, takes_memory, 0x200, 0x40},  // the second segment, whole
    };
    for (const bool is_64 : {false, true}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(is_64 ? "64" : "32") + (big ? "-bit big" : "-bit little"));
            const std::string file = elf_file(is_64, big, segments, 0x600, sections, 0x300);
            const ElfRegions read = regions_of(file);
            ASSERT_EQ(read.ending, ElfEnding::Read);
            // The first segment loads file bytes 0x100 to 0x200 at 0x1000, so file 0x120 goes to
            // 0x1020. The sections at 0x120 and 0x130 join into 0x18 bytes, with 0x134 inside
            // them. The bss and the section that takes no memory give nothing. The last two lie
            // outside any segment's file bytes, take addresses of their own, and sort after
            // 0x2000.
            const Region expected[] = {{0x1020, 0x120, 0x18},
                                       {0x1080, 0x180, 0x20},
                                       {0x2000, 0x200, 0x40},
                                       {0x401F8, 0x1F8, 0x10},
                                       {0x40240, 0x240, 0x10}};
            ASSERT_EQ(read.regions.size(), std::size(expected));
            for (std::size_t k = 0; k < std::size(expected); ++k) {
                EXPECT_EQ(read.regions[k].address, expected[k].address);
                EXPECT_EQ(read.regions[k].offset, expected[k].offset);
                EXPECT_EQ(read.regions[k].size, expected[k].size);
            }
            // More sections than e_shnum holds: the first section header counts them.
            std::string many = file;
            // e_shnum (offset 48, or 60 in 64-bit headers) set to 0, with the count put in sh_size
            // of the section header table's first entry at 0x300 (offset 20, or 32).
            test_support::put_number(many, is_64 ? 60 : 48, 0, 2, big);
            test_support::put_number(many, 0x300 + (is_64 ? 32 : 20), sections.size(),
                                     is_64 ? 8 : 4, big);
            EXPECT_EQ(regions_of(many).regions.size(), std::size(expected));
            // More program headers than e_phnum holds (PN_XNUM): the first
            // section header's sh_info counts them.
            std::string extended = file;
            // e_phnum (offset 44, or 56) set to 0xFFFF, with the count put in the first section
            // header's sh_info (offset 28, or 44).
            test_support::put_number(extended, is_64 ? 56 : 44, 0xFFFF, 2, big);
            test_support::put_number(extended, 0x300 + (is_64 ? 44 : 28), segments.size(), 4, big);
            EXPECT_EQ(regions_of(extended).regions.size(), std::size(expected));
            // Cut 0x20 bytes into the section header table at 0x300, the file is refused as
            // truncated.
            EXPECT_EQ(regions_of(file.substr(0, 0x320)).ending, ElfEnding::Truncated);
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
    // A 64-bit little-endian file whose header alone takes 64 bytes. Cut at 40 it ends inside that
    // header, and at 70 inside its program headers.
    const std::string whole = elf_file(true, false, {{1, 0x100, 0x10, 0x10}}, 0x200);
    // The first case's fourth magic byte is wrong. EI_CLASS 3 is neither 32- nor 64-bit. The
    // segment past the end reaches offset 0x201. 0xFFFFFFF8 plus 9 runs one byte past 2^32, and a
    // 64-bit address with bit 31 clear and its upper half set is no sign-extended 32-bit one. The
    // last two segments share byte 0x1F.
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
        {"a section past the end",
         elf_file(true, false, {{1, 0x100, 0x10, 0x10}}, 0x200, {{0, 0, 0, 0}, {1, 2, 0x1F0, 0x20}},
                  0x180),
         ElfEnding::SectionPastEnd},
        {"no loadable segment", elf_file(true, true, {{4, 0x100, 0, 0x10}}, 0x200),
         ElfEnding::NothingLoaded},
        {"a segment reaching 4 GiB", elf_file(true, true, {{1, 0x100, 0xFFFFFFF8, 9}}, 0x200),
         ElfEnding::AddressTooLarge},
        {"a segment at 4 GiB", elf_file(true, false, {{1, 0x100, 0x100000000, 1}}, 0x200),
         ElfEnding::AddressTooLarge},
        {"upper half all ones, bit 31 clear: no 32-bit address sign-extended",
         elf_file(true, false, {{1, 0x100, 0xFFFFFFFF7FFFFFF0, 0x10}}, 0x200),
         ElfEnding::AddressTooLarge},
        {"sign-extended, running past 4 GiB (and 2^64)",
         elf_file(true, true, {{1, 0x100, 0xFFFFFFFFFFFFFFF0, 0x20}}, 0x200),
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
            // An overlap names its first shared byte: 0x10 to 0x1F against 0x1F to 0x22 gives
            // 0x1F.
            EXPECT_EQ(read.address, 0x1Fu);
        }
    }
    // 64-bit MIPS kernel-segment addresses: a 32-bit address sign-extended
    // is taken as that address, with the sections in it.
    for (const bool big : {false, true}) {
        // The segment is taken at 0x80000000. Its section at file 0x110 lies 0x10 into a segment
        // that starts at file 0x100, and so lands at 0x80000010.
        const std::string kseg = elf_file(true, big, {{1, 0x100, 0xFFFFFFFF80000000, 0x40}}, 0x200,
                                          {{0, 0, 0, 0}, {1, 2, 0x110, 0x20}}, 0x180);
        const ElfRegions read = regions_of(kseg);
        ASSERT_EQ(read.ending, ElfEnding::Read);
        ASSERT_EQ(read.regions.size(), 1u);
        EXPECT_EQ(read.regions[0].address, 0x80000010u);
        EXPECT_EQ(read.regions[0].size, 0x20u);
    }
    // A segment that ends at the top of the address space is the last one taken.
    EXPECT_EQ(regions_of(elf_file(true, false, {{1, 0x100, 0xFFFFFFF8, 8}}, 0x200)).ending,
              ElfEnding::Read);
}

TextRegions text_regions_of(const std::string& file, TextFormat format)
{
    std::FILE* input = test_support::scratch_file_holding(file);
    TextRegions read = read_text_regions(input, format);
    std::fclose(input);
    return read;
}

// The load file of a text firmware file, its regions read and then decoded
// again as the program does.
std::string converted_text(const std::string& file, TextFormat format, WordWidth width,
                           std::uint32_t start_address)
{
    std::FILE* input = test_support::scratch_file_holding(file);
    const TextRegions read = read_text_regions(input, format);
    EXPECT_EQ(read.ending, TextEnding::Read);
    // The reader keeps the decoded bytes itself, and its regions point into read.bytes;
    // HeldRegionSource serves them from there to the default kernel.
    HeldRegionSource source(read.bytes);
    ConversionResult result{};
    std::string text = test_support::written_text([&](OutputBuffer& output) {
        result = convert_regions(source, read.regions, output, width, start_address);
    });
    std::fclose(input);
    EXPECT_EQ(result, ConversionResult::Completed);
    return text;
}

struct Placed {
    std::uint64_t address;
    std::string bytes;
};

ByteMap bytes_placed(const std::vector<Placed>& placed)
{
    ByteMap bytes;
    for (const Placed& run : placed) {
        for (std::size_t k = 0; k < run.bytes.size(); ++k) {
            bytes[run.address + k] = static_cast<unsigned char>(run.bytes[k]);
        }
    }
    return bytes;
}

TEST(TextFirmware, EachByteWhereItsRecordSays)
{
    using namespace test_support;
    struct Case {
        const char* name;
        TextFormat format;
        std::string file;
        std::vector<Placed> expected;
        std::size_t regions;
    };
    const std::string a16(16, 'a');
    // A type 4 record sets the upper 16 bits, so 0xFFF0 plus 16 bytes meets 0x10000 and stays one
    // region. With no extended address, bytes run on linearly past 0xFFFF. A type 2 segment base
    // of 0x10000 wraps offset 0xFFFE round to 0x10000. Types 3 and 5 are start addresses and add
    // no bytes.
    const Case cases[] = {
        {"records running on over a new extended linear address make one region",
         TextFormat::IntelHex,
         ihex_line(0, 0xFFF0, a16) + "\n" + ihex_extended(4, 1) + "\n" + ihex_line(0, 0, "bc") +
             "\n" + ihex_end + "\n",
         {{0xFFF0, a16 + "bc"}},
         1},
        {"before any extended address, data runs on past 64 KiB",
         TextFormat::IntelHex,
         ihex_line(0, 0xFFFE, "wxyz") + "\n" + ihex_end,
         {{0xFFFE, "wxyz"}},
         1},
        {"a segment wraps at 64 KiB",
         TextFormat::IntelHex,
         ihex_extended(2, 0x1000) + "\n" + ihex_line(0, 0xFFFE, "wxyz") + "\n" + ihex_end + "\n",
         {{0x1FFFE, "wx"}, {0x10000, "yz"}},
         2},
        {"records out of order, a record of no data and start addresses between",
         TextFormat::IntelHex,
         ihex_line(0, 0x20, "late") + "\n" + ihex_line(3, 0, "\1\2\3\4") + "\n" +
             ihex_line(0, 0x30, "") + "\n" + ihex_line(0, 0x10, "early") + "\n" +
             ihex_line(5, 0, "\1\2\3\4") + "\n" + ihex_end + "\n",
         {{0x10, "early"}, {0x20, "late"}},
         2},
        {"blanks after a record, blank lines, CR LF",
         TextFormat::IntelHex,
         "\r\n  \n" + ihex_line(0, 4, "ab") + " \t\r\n" + ihex_end + "\r\n\r\n",
         {{4, "ab"}},
         1},
        {"CR line ends, a byte order mark, many blanks, a DOS end-of-file byte",
         TextFormat::IntelHex,
         "\xEF\xBB\xBF" + ihex_line(0, 4, "ab") + std::string(40, ' ') + "\r" + ihex_end +
             "\r\x1A\x1A junk",
         {{4, "ab"}},
         1},
        {"descending records, adjacent ones one region",
         TextFormat::SRecords,
         srec_line('1', 0x30, 2, "ef") + "\n" + srec_line('1', 0x10, 2, "cd") + "\n" +
             srec_line('1', 0xE, 2, "ab") + "\n" + srec_line('1', 0x12, 2, "gh") + "\n" +
             srec_line('9', 0, 2, "") + "\x1A",
         {{0xE, "abcdgh"}, {0x30, "ef"}},
         2},
        {"S1, S2 and S3 running on, a header, counts",
         TextFormat::SRecords,
         srec_line('0', 0, 2, "header") + "\n" + srec_line('1', 0xFFFE, 2, "ab") + "\n" +
             srec_line('2', 0x10000, 3, "cd") + "\n" + srec_line('5', 2, 2, "") + "\n" +
             srec_line('3', 0x10002, 4, "ef") + "\n" + srec_line('6', 3, 3, "") + "\n" +
             srec_line('9', 0, 2, "") + "\n",
         {{0xFFFE, "abcdef"}},
         1},
        {"lower case, up to the top of the address space",
         TextFormat::SRecords,
         "s" + srec_line('3', 0xFFFFFFFC, 4, "top!").substr(1) + "\ns804000000fb\n",
         {{0xFFFFFFFC, "top!"}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextRegions read = text_regions_of(c.file, c.format);
        ASSERT_EQ(read.ending, TextEnding::Read);
        EXPECT_EQ(read.regions.size(), c.regions);
        // Each case's bytes must convert to the model's text at 32 bits for every start, including
        // one that wraps round the top.
        for (std::uint32_t start : {0u, 0x3u, 0xFFFFFFF0u}) {
            EXPECT_EQ(converted_text(c.file, c.format, WordWidth::Bits32, start),
                      modelled_load_file(bytes_placed(c.expected), WordWidth::Bits32, start));
        }
    }
}

TEST(TextFirmware, LinesItCannotTakeAreRefusedWithTheirNumber)
{
    using namespace test_support;
    struct Case {
        const char* name;
        TextFormat format;
        std::string file;
        TextEnding ending;
        LineProblem problem;
        std::uint64_t line;
    };
    const std::string data = ihex_line(0, 0x10, "ab") + "\n";
    const std::string s1 = srec_line('1', 0x10, 2, "ab") + "\n";
    const Case cases[] = {
        {"no end record", TextFormat::IntelHex, data, TextEnding::NoEndRecord, LineProblem::None,
         0},
        {"nothing at all", TextFormat::SRecords, "", TextEnding::NoEndRecord, LineProblem::None, 0},
        {"a line longer than any record", TextFormat::IntelHex,
         data + ":" + std::string(600, '0') + "\n", TextEnding::BadLine, LineProblem::WrongLength,
         2},
        {"a record after blanks longer than any record", TextFormat::IntelHex,
         std::string(70000, ' ') + data, TextEnding::BadLine, LineProblem::WrongLength, 1},
        {"a record and blanks longer than any record", TextFormat::IntelHex,
         data + ihex_end + std::string(70000, ' ') + "\n", TextEnding::BadLine,
         LineProblem::WrongLength, 2},
        {"an odd number of digits", TextFormat::IntelHex, data + ihex_end + "0\n",
         TextEnding::BadLine, LineProblem::WrongLength, 2},
        {"an end record with data", TextFormat::IntelHex, data + ihex_line(1, 0, "x") + "\n",
         TextEnding::BadLine, LineProblem::WrongLength, 2},
        {"an extended address of three bytes", TextFormat::IntelHex, ihex_line(4, 0, "xyz") + "\n",
         TextEnding::BadLine, LineProblem::WrongLength, 1},
        {"a blank before the colon", TextFormat::IntelHex, " " + data, TextEnding::BadLine,
         LineProblem::NotARecord, 1},
        {"a character past the ASCII range", TextFormat::IntelHex, ":10\xC3\xA9",
         TextEnding::BadLine, LineProblem::NotHexDigit, 1},
        {"an S-record of no bytes", TextFormat::SRecords, s1 + "S1\n", TextEnding::BadLine,
         LineProblem::WrongLength, 2},
        {"an S9 with data", TextFormat::SRecords, s1 + srec_line('9', 0, 2, "x") + "\n",
         TextEnding::BadLine, LineProblem::WrongLength, 2},
        {"an S3 shorter than its address", TextFormat::SRecords, "S3030000FC\n",
         TextEnding::BadLine, LineProblem::WrongLength, 1},
        {"a type that is no digit", TextFormat::SRecords, s1 + "SX030000FC\n", TextEnding::BadLine,
         LineProblem::UnknownType, 2},
        {"a count of the records after it too", TextFormat::SRecords,
         s1 + srec_line('5', 2, 2, "") + "\n" + s1, TextEnding::BadLine, LineProblem::WrongCount,
         2},
        {"the same bytes twice, the later record named", TextFormat::SRecords,
         srec_line('1', 0x11, 2, "c") + "\n" + s1 + srec_line('9', 0, 2, "") + "\n",
         TextEnding::Overlap, LineProblem::None, 2},
        {"a record over one of a run, the later record named", TextFormat::IntelHex,
         ihex_line(0, 0x10, "abcd") + "\n" + ihex_line(0, 0x14, "efgh") + "\n" +
             ihex_line(0, 0x20, "x") + "\n" + ihex_line(0, 0x16, "yy") + "\n" + ihex_end + "\n",
         TextEnding::Overlap, LineProblem::None, 4},
        {"a DOS end-of-file byte before the end record", TextFormat::IntelHex,
         data + "\x1A" + ihex_end + "\n", TextEnding::NoEndRecord, LineProblem::None, 0},
        {"a record repeated, the repeat named", TextFormat::SRecords,
         s1 + s1 + srec_line('9', 0, 2, "") + "\n", TextEnding::Overlap, LineProblem::None, 2},
        {"a record after the end", TextFormat::SRecords,
         s1 + srec_line('9', 0, 2, "") + "\n\n" + s1, TextEnding::BadLine, LineProblem::AfterEnd,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextRegions read = text_regions_of(c.file, c.format);
        EXPECT_EQ(read.ending, c.ending);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.line, c.line);
    }
}

// A count past what its field holds is given by its low bits: a writer can do
// no more.
TEST(TextFirmware, CountsPast64KiRecordsAreTakenModuloTheirField)
{
    using namespace test_support;
    std::string file;
    // 0x10001 one-byte S3 records at consecutive addresses make a single region.
    for (std::uint32_t k = 0; k < 0x10001; ++k) {
        file += srec_line('3', k, 4, "x") + "\n";
    }
    // The S5 count of 1 is 0x10001 modulo its 16-bit field, while the 24-bit S6 field holds
    // 0x10001 whole.
    const TextRegions read =
        text_regions_of(file + srec_line('5', 1, 2, "") + "\n" + srec_line('6', 0x10001, 3, "") +
                            "\n" + "S70500000000FA\n",
                        TextFormat::SRecords);
    EXPECT_EQ(read.ending, TextEnding::Read);
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_EQ(read.regions[0].size, 0x10001u);
}

// Random firmware of many records, in random order and lengths, each
// format's file decoded again at every width and across the top.
TEST(TextFirmware, RandomFirmwareGivesEveryByteAtItsAddress)
{
    using namespace test_support;
    std::mt19937 random(7);
    std::vector<Placed> placed;
    // Starting at 0xFFF0, early runs cross 64 KiB. About one run in three leaves a gap of up to
    // 4999 bytes before it, and each run is 1 to 40 bytes.
    std::uint64_t address = 0xFFF0;
    for (int k = 0; k < 300; ++k) {
        address += random() % 3 == 0 ? random() % 5000 : 0;
        const std::size_t size = 1 + random() % 40;
        placed.push_back({address, test_support::random_bytes(size, random())});
        address += size;
    }
    // The first 100 runs stay in address order and the rest are shuffled.
    std::shuffle(placed.begin() + 100, placed.end(), random);
    std::string ihex;
    std::string srec;
    for (const Placed& run : placed) {
        // Each run gets its own extended linear address. A run crossing 64 KiB is split in two;
        // e.g. 20 bytes at 0x1FFF8 go as 8 at offset 0xFFF8, then 12 at offset 0 under upper half
        // 2.
        ihex += ihex_extended(4, static_cast<std::uint16_t>(run.address >> 16)) + "\n";
        // A record does not cross 64 KiB after an extended linear address.
        const auto offset = static_cast<std::uint16_t>(run.address);
        const std::size_t first = std::min<std::size_t>(run.bytes.size(), 0x10000 - offset);
        ihex += ihex_line(0, offset, run.bytes.substr(0, first)) + "\n";
        if (first < run.bytes.size()) {
            ihex += ihex_extended(4, static_cast<std::uint16_t>((run.address >> 16) + 1)) + "\n" +
                    ihex_line(0, 0, run.bytes.substr(first)) + "\n";
        }
        srec += srec_line('3', static_cast<std::uint32_t>(run.address), 4, run.bytes) + "\r\n";
    }
    ihex += ihex_end + "\n";
    srec += srec_line('7', 0, 4, "") + "\r\n";
    const ByteMap bytes = bytes_placed(placed);
    for (WordWidth width : all_word_widths) {
        // Start 0xFFFF0000 wraps the runs above 0x10000 round past 2^32.
        for (std::uint32_t start : {0u, 0x5u, 0xFFFF0000u}) {
            SCOPED_TRACE("width " + std::to_string(width_in_bits(width)) + " from " +
                         std::to_string(start));
            const std::string expected = modelled_load_file(bytes, width, start);
            EXPECT_TRUE(converted_text(ihex, TextFormat::IntelHex, width, start) == expected);
            EXPECT_TRUE(converted_text(srec, TextFormat::SRecords, width, start) == expected);
        }
    }
}

// A line longer than asked for is given cut, and the next line is the one
// after it, wherever the blocks end.
TEST(TextLines, ALongLineIsCutAndPassedOver)
{
    const std::string long_line(300000, 'x');
    std::FILE* input = test_support::scratch_file_holding("abc\n" + long_line + "\ndef");
    // Lines are limited to 10 characters. A longer one is given as its first 10, and the rest of
    // it up to its line end is skipped.
    TextLines lines(input, 10);
    std::vector<std::string> read;
    std::vector<std::uint64_t> offsets;
    std::string_view line;
    std::uint64_t offset = 0;
    while (lines.next(line, offset) == LineRead::Line) {
        read.emplace_back(line);
        offsets.push_back(offset);
    }
    EXPECT_EQ(read, (std::vector<std::string>{"abc", "xxxxxxxxxx", "def"}));
    // Offsets are where each line starts in the file: "abc\n" takes 4 bytes, and "def" begins
    // after the long line and its newline.
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 4, 4 + long_line.size() + 1}));
    std::fclose(input);
}

// LF, CR LF and CR each end one line, a CR LF split between two blocks too.
TEST(TextLines, EachLineEndEndsOneLine)
{
    // With lines of at most 10, the first block is 256 KiB + 11 bytes: after
    // these 4 bytes, a CR of the 11-byte lines is its last byte.
    std::string text = "xyz\n";
    constexpr int line_count = 30000;
    for (int k = 0; k < line_count; ++k) {
        text += "123456789\r\n";
    }
    // After "c", the "\n" ends it and the "\r" ends an empty line. "d", with no line end, is still
    // a line.
    text += "a\rb\r\nc\n\rd";
    std::FILE* input = test_support::scratch_file_holding(text);
    TextLines lines(input, 10);
    std::vector<std::string> read;
    std::string_view line;
    std::uint64_t offset = 0;
    while (lines.next(line, offset) == LineRead::Line) {
        read.emplace_back(line);
    }
    std::vector<std::string> expected = {"xyz"};
    expected.insert(expected.end(), line_count, "123456789");
    expected.insert(expected.end(), {"a", "b", "c", "", "d"});
    EXPECT_EQ(read, expected);
    std::fclose(input);
}

}  // namespace
