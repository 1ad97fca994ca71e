// The loaders' core with a memory of its own standing in for a simulator's:
// what it loads where, what it refuses and how it says so, and what it dumps.
#include "sim/load_core.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "elf_file.hpp"
#include "test_memory.hpp"
#include "test_support.hpp"
#include "text_firmware.hpp"

namespace {

using namespace bin2load;
using test_support::shape_of;
using test_support::TestMemory;
using test_support::w16;
using test_support::w32;
using test_support::w64;

// Each test gets its own TempDir. load_file and dump_file are paths inside it, so dir is declared
// first: members are built in declaration order and both paths are made from it.
class LoadCore : public testing::Test {
protected:
    // Writes the text to load_file and loads it, returning only the Report's error. So nullopt
    // means the load succeeded, and any warning is dropped; that is why the warning tests call
    // load_memory themselves.
    std::optional<std::string> load(const std::string& text, const MemoryShape& shape,
                                    TestMemory& memory)
    {
        test_support::write_file(load_file, text);
        return load_memory(load_file.c_str(), shape, memory).error;
    }

    test_support::TempDir dir;
    const std::string load_file = dir / "memory.mem";
    const std::string dump_file = dir / "dump.mem";
};

// For each word width, the reference converter's load file holds 5000 random words at byte address
// 0x1000000. They must land in elements 0 to 4999 of a 5100-element memory whose base is that same
// byte address counted in words.
TEST_F(LoadCore, LoadsWhatBin2loadWroteAtTheMemorysBaseInBulk)
{
    for (WordWidth width : all_word_widths) {
        SCOPED_TRACE(width_in_bits(width));
        const std::size_t words = 5000;
        const std::string image = test_support::random_bytes(words * word_size(width), 3);
        // The base is a word address: at width 32, 0x1000000 / 4 = 0x400000, so the file's first
        // record becomes element 0.
        const std::uint32_t base = 0x1000000 / word_size(width);
        TestMemory memory(words + 100, width);
        EXPECT_EQ(load(test_support::reference_load_file(image, width, 0x1000000),
                       shape_of(width, base, words + 100), memory),
                  std::nullopt);
        for (std::size_t k = 0; k < words; ++k) {
            const auto* bytes =
                reinterpret_cast<const unsigned char*>(image.data()) + k * word_size(width);
            // with_word_width hands the lambda a compile-time width, so read_word reads the k-th
            // word of the image at that width.
            const std::uint64_t expected = with_word_width(
                width, [&](auto constant) { return read_word<decltype(constant)::value>(bytes); });
            ASSERT_EQ(memory.value(k), expected) << k;
        }
        // Element 5000 is the first of the 100 spare elements past the image, and it must stay
        // unwritten.
        EXPECT_TRUE(memory.never_written(words));
        EXPECT_LE(memory.stores, 5);  // in bulk, not a word at a time
    }
}

// A UTF-8 mark, a header, CRLF endings and a blank line are all accepted. Address 7 is given as
// 0007 and then 0777, and the later value stays. Element 0, named by no record, is never written.
TEST_F(LoadCore, TakesRecordsInAnyOrderTheLastOfAnAddressWinning)
{
    TestMemory memory(8, w16);
    EXPECT_EQ(load("\xEF\xBB\xBF$H\r\n7   0007\r\n2   0002\r\n\r\n7   0777\r\n",
                   shape_of(w16, 0, 8), memory),
              std::nullopt);
    EXPECT_EQ(memory.value(7), 0x777u);
    EXPECT_EQ(memory.value(2), 0x2u);
    EXPECT_TRUE(memory.never_written(0));
}

TEST_F(LoadCore, SaysWhatIsWrongWithTheFileAndLine)
{
    // Each message follows load_file and a colon. Most start with the line number; the UTF-16 one
    // has none, so it starts with a space.
    struct Case {
        const char* text;
        WordWidth width;
        std::uint32_t base;
        std::uint64_t depth;
        const char* message;  // after "<file>:"
    };
    // The file's width comes from its first record. In the third case eight digits make it 32
    // bits, so a 4-element 16-bit memory at 10 spans only words 10 and 11, and 12 falls outside.
    // At width 64 the address limit is 1FFFFFFF, and 0x20000000 × 8 is 2^32.
    const Case cases[] = {
        {"10   0001\n11   00G1\n", w16, 0x10, 4, "2: not a record"},
        {"10   0001\n11   00000001\n", w16, 0x10, 4,
         "2: value of 8 digits fits width 32, not the file's 16"},
        {"10   00000001\n12   00000001\n", w16, 0x10, 4,
         "2: address 12 outside the memory: 10 to 11 at width 32, 4 elements of 16 bits"},
        {"10   001\n", w64, 0x10, 4, "1: value of 3 digits fits no width"},
        {"10   0001\n14   0001\n", w16, 0x10, 4,
         "2: address 14 outside the memory: 10 to 13, 4 words"},
        {"$H\nF   00000001\n", w32, 0x10, 4, "2: address F outside the memory: 10 to 13, 4 words"},
        {"20000000   0000000000000001\n", w64, 0, 4, "1: address above 1FFFFFFF"},
        {"10   0001\n$H\n", w16, 0x10, 4, "2: header line among the records"},
        {"\xFF\xFE"
         "1\0",
         w16, 0, 4, " UTF-16 text: save the load file as ASCII or UTF-8"},
    };
    // Each case gets a fresh memory of its own width and depth.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestMemory memory(c.depth, c.width);
        EXPECT_EQ(load(c.text, shape_of(c.width, c.base, c.depth), memory),
                  load_file + ":" + c.message);
    }
    // Opening a directory succeeds and reading it fails, so a missing file and a directory give
    // two different messages. Each ends in the system's text for the error.
    TestMemory memory(4, w16);
    const std::string missing = dir / "missing.mem";
    EXPECT_EQ(load_memory(missing.c_str(), shape_of(w16, 0, 4), memory).error,
              missing + ": cannot open the load file: No such file or directory");
    EXPECT_EQ(load_memory(dir.path().c_str(), shape_of(w16, 0, 4), memory).error,
              dir.path() + ": cannot read the load file: Is a directory");
}

// A file that loads nothing is no silent success: a wrong file, or an empty one.
TEST_F(LoadCore, WarnsOfAFileWithNoRecord)
{
    // Three files give no error but the warning: an empty one, one of headers and a blank line,
    // and one of a lone CRLF. A single record, tried just after, brings no warning.
    for (const char* text : {"", "$H\n$R\n\n", "\r\n"}) {
        SCOPED_TRACE(text);
        test_support::write_file(load_file, text);
        TestMemory memory(4, w16);
        const Report report = load_memory(load_file.c_str(), shape_of(w16, 0, 4), memory);
        EXPECT_EQ(report.error, std::nullopt);
        EXPECT_EQ(report.warning, load_file + ": no record in the load file: nothing loaded");
    }
    test_support::write_file(load_file, "0   0001\n");
    TestMemory memory(4, w16);
    EXPECT_EQ(load_memory(load_file.c_str(), shape_of(w16, 0, 4), memory).warning, std::nullopt);
}

// A message is never cut: past a long path, the line and what is wrong stay.
TEST_F(LoadCore, KeepsTheLineAndReasonAfterALongPath)
{
    // Seven directories of 100 letters each make a path over 700 characters. The error must hold
    // all of it and still end in the line and the reason.
    std::filesystem::path folder = dir.path();
    for (int k = 0; k < 7; ++k) {
        folder /= std::string(100, static_cast<char>('a' + k));
    }
    std::filesystem::create_directories(folder);
    const std::string long_path = folder / "memory.mem";
    ASSERT_GT(long_path.size(), 700u);
    test_support::write_file(long_path, "0   0001\n1   00G1\n");
    TestMemory memory(4, w16);
    EXPECT_EQ(load_memory(long_path.c_str(), shape_of(w16, 0, 4), memory).error,
              long_path + ":2: not a record");
}

// file_name_from strips NULs from both ends only and keeps blanks. It refuses a name with unknown
// bits, one with nothing left after stripping, and one with a NUL between characters. A refused
// name has an empty path; a taken one has no error.
TEST(GivenArguments, FileNamesTrimmedOfTheirPaddingOrRefused)
{
    using namespace std::string_literals;
    struct Case {
        std::string given;
        bool unknown;
        const char* path;   // empty: refused
        const char* error;  // empty: taken
    };
    const Case cases[] = {
        {"dump.mem", false, "dump.mem", ""},
        {"\0\0\0dump.mem"s, false, "dump.mem", ""},  // a reg's padding
        {"dump.mem\0\0"s, false, "dump.mem", ""},
        {" dump.mem ", false, " dump.mem ", ""},  // blanks are the name's own
        {"", false, "", "the file name is empty"},
        {"\0\0"s, false, "", "the file name is empty"},
        {"dump.mem", true, "", "the file name has x or z bits"},
        {"dump\0.mem"s, false, "", "the file name has a NUL inside, after \"dump\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const FileName name = file_name_from(c.given, c.unknown);
        EXPECT_EQ(name.path, c.path);
        EXPECT_EQ(name.error.value_or(""), c.error);
    }
}

// The second flag gives the x or z message and the third the over-32-bit one. FFFFFFFF, the
// highest 32-bit value, is taken, and each message starts with the name passed in.
TEST(GivenArguments, WordAddressesWithUnknownOrHigherBitsRefused)
{
    EXPECT_EQ(check_address("base", {0xFFFFFFFF, false, false}), std::nullopt);
    EXPECT_EQ(check_address("base", {0, true, false}), "base has x or z bits");
    EXPECT_EQ(check_address("first", {0, false, true}),
              "first is wider than 32 bits: word addresses end at FFFFFFFF");
}

// A shape lists element bytes, element count and base, then lane and lane count. A load given a
// shape that check_memory refuses returns an error before storing anything.
TEST_F(LoadCore, RefusesAMemoryOfNoWordsOrALaneItDoesNotHave)
{
    EXPECT_EQ(check_memory({4, 16, 0x3FFFFFF0}), std::nullopt);
    EXPECT_EQ(check_memory({4, 0, 0}), "the memory has no words");
    EXPECT_EQ(check_memory({1, 16, 0, 0, 0}), "lanes is 0: a memory is at least one lane");
    EXPECT_EQ(check_memory({1, 16, 0, 4, 4}), "lane 4 is not one of lanes 0 to 3");
    TestMemory memory(4, 1u);
    EXPECT_NE(load("0   00000000\n", {1, 4, 0, 4, 4}, memory), std::nullopt);
    EXPECT_EQ(memory.stores, 0);
}

// Elements 2 and 5 are never written, so the dump of 0 to 5 leaves them out. Unknown bits print as
// 0: ABCD with F0 unknown gives AB0D, and 1234 with 0F0F unknown gives 1030. The warning counts
// both words and names the first.
TEST_F(LoadCore, DumpsAsBin2loadWritesLeavingOutWordsNeverWritten)
{
    TestMemory memory(6, w16);
    memory.set(0, 0x0201);
    memory.set(1, 0x0403);
    memory.set(3, 0xABCD, 0x00F0);  // partly unknown: those bits written as 0
    memory.set(4, 0x1234, 0x0F0F);
    const Report report = dump_memory(dump_file.c_str(), shape_of(w16, 0, 6), w16, 0, 5, memory);
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.warning, dump_file +
                                  ": 2 words with some bits unknown, written with 0 for them; the "
                                  "first at address 3");
    EXPECT_EQ(test_support::read_file(dump_file),
              test_support::header + "0   0201\n1   0403\n3   AB0D\n4   1030\n");

    // From a base: no header, the addresses the load file's; one word is one.
    memory.set(1, 0x0403, 1);
    const Report high =
        dump_memory(dump_file.c_str(), shape_of(w16, 0x100, 6), w16, 0x101, 0x102, memory);
    EXPECT_EQ(high.warning, dump_file +
                                ": 1 word with some bits unknown, written with 0 for them; the "
                                "first at address 101");
    EXPECT_EQ(test_support::read_file(dump_file), "101   0402\n");
}

// The bytes of a load file in memories of other shapes: each element the E
// bytes from its byte address, in the order of the file's width; lanes and
// parts; bytes not given kept.
TEST_F(LoadCore, EachByteGoesWhereItsAddressPutsIt)
{
    // Bytes 01 02 03 ... at byte addresses 0 on, at widths 32 and 64.
    const std::string file32 = "0   04030201\n1   08070605\n2   0C0B0A09\n";
    // At width 32 a word's first byte is its least significant; at width 64 it is its most. So
    // word 0 of either file gives bytes 01 to 08 at byte addresses 0 to 7.
    const std::string file64 = "0   0102030405060708\n1   090A0B0C0D0E0F10\n";
    // The shape's base is a word address at the file's width, so base 1 with 32-bit words starts
    // at byte 4. part picks load_memory_part, which accepts a file reaching past the memory.
    struct Case {
        const char* name;
        const std::string& text;
        bin2load::MemoryShape shape;
        bool part;
        std::vector<std::uint64_t> elements;  // values; ~0 for never written
    };
    constexpr std::uint64_t never = ~std::uint64_t{0};
    // 3-byte elements from file32 take bytes 0 to 2, then 3 to 5, and so on, so the first is
    // 0x030201. The fifth would need bytes 12 to 14, past the file, so it stays unwritten. With
    // four byte lanes, lane 2 gets byte 4k+2 in element k: 03, 07 and 0B.
    const Case cases[] = {
        {"bytes from a 32-bit file",
         file32,
         {1, 13, 0},
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, never}},
        {"bytes of word 1 alone", file32, {1, 4, 1}, true, {0x05, 0x06, 0x07, 0x08}},
        {"24 bits from a 32-bit file",
         file32,
         {3, 5, 0},
         false,
         {0x030201, 0x060504, 0x090807, 0x0C0B0A, never}},
        {"24 bits from a 64-bit file, its last byte past them",
         file64,
         {3, 5, 0},
         true,
         {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F}},
        {"64 bits from a 32-bit file", file32, {8, 1, 0}, true, {0x0807060504030201}},
        {"lane 2 of four byte lanes", file32, {1, 3, 0, 2, 4}, true, {0x03, 0x07, 0x0B}},
        {"the second of two 16-bit halves",
         file32,
         {2, 3, 0, 1, 2},
         true,
         {0x0403, 0x0807, 0x0C0B}},
        {"a part from word 1 on", file32, {2, 4, 1}, true, {0x0605, 0x0807, 0x0A09, 0x0C0B}},
    };
    // The memory gets one element per expected value, sized as the shape says. A never-written
    // element must stay so, and every other must be left with no unknown bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMemory memory(c.elements.size(), c.shape.element_bytes);
        test_support::write_file(load_file, c.text);
        const Report report = c.part ? load_memory_part(load_file.c_str(), c.shape, memory)
                                     : load_memory(load_file.c_str(), c.shape, memory);
        ASSERT_EQ(report.error, std::nullopt);
        for (std::size_t k = 0; k < c.elements.size(); ++k) {
            if (c.elements[k] == never) {
                EXPECT_TRUE(memory.never_written(k)) << k;
            } else {
                EXPECT_EQ(memory.value(k), c.elements[k]) << k;
                EXPECT_EQ(memory.unknown(k), 0u) << k;
            }
        }
    }
    // An element given in part keeps its other bytes, known or not.
    TestMemory kept(2, 8u);
    // Element 1 is bytes 8 to 15, and the file gives bytes 8 to 11 as its low half, 0C0B0A09. The
    // high half keeps FFFFFFFF, and the loaded half's unknown bits are cleared.
    kept.set(1, 0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF);
    test_support::write_file(load_file, file32);
    ASSERT_EQ(load_memory(load_file.c_str(), {8, 2, 0}, kept).error, std::nullopt);
    EXPECT_EQ(kept.value(1), 0xFFFFFFFF0C0B0A09u);
    EXPECT_EQ(kept.unknown(1), 0u);
    // This time the high half, which no byte of the file reaches, is marked unknown, and it stays
    // unknown after the load.
    kept.set(1, 0, 0xFFFFFFFF00000000);
    ASSERT_EQ(load_memory(load_file.c_str(), {8, 2, 0}, kept).error, std::nullopt);
    EXPECT_EQ(kept.unknown(1), 0xFFFFFFFF00000000u);
    // A part that no byte falls in, and a plain read with a byte outside.
    TestMemory none(4, 2u);
    // Base 0x100 at width 32 is byte 0x400, far past the file's 12 bytes. 4 elements of 2 bytes
    // span words 100 and 101.
    EXPECT_EQ(load_memory_part(load_file.c_str(), {2, 4, 0x100}, none).error,
              load_file + ": no byte of the load file falls in the memory: 100 to 101 at width 32, "
                          "4 elements of 16 bits");
    // Five 16-bit elements are 10 bytes, which is words 0 to 2, with word 2 only half inside. A
    // plain load refuses the file's third line rather than store half of it.
    EXPECT_EQ(load_memory(load_file.c_str(), {2, 5, 0}, none).error,
              load_file + ":3: address 2 outside the memory: 0 to 2 at width 32, 5 elements of "
                          "16 bits");
}

// A dump takes each word's bytes from the elements as a load puts them.
TEST_F(LoadCore, DumpsAtTheFileWidthFromElementsOfAnyShape)
{
    // The twelve byte elements hold 1 to 12.
    TestMemory bytes(12, 1u);
    for (std::size_t k = 0; k < 12; ++k) {
        bytes.set(k, k + 1);
    }
    bytes.set(11, 0, 0xFF);  // never written: its word written with 0 for it
    ASSERT_EQ(dump_memory(dump_file.c_str(), {1, 12, 0}, w32, 0, 2, bytes).error, std::nullopt);
    EXPECT_EQ(test_support::read_file(dump_file),
              test_support::header + "0   04030201\n1   08070605\n2   000B0A09\n");
    // At width 64 the first 8 bytes make one word with the first byte most significant, the
    // reverse of width 32.
    ASSERT_EQ(dump_memory(dump_file.c_str(), {1, 12, 0}, w64, 0, 0, bytes).error, std::nullopt);
    EXPECT_EQ(test_support::read_file(dump_file), test_support::header + "0   0102030405060708\n");
    // At width 64 an element's first byte is its most significant.
    TestMemory halves(4, 2u);
    for (std::size_t k = 0; k < 4; ++k) {
        // The elements hold 0102, 0304, 0506 and 0708, and at width 64 they dump as a single word
        // with the same digits.
        halves.set(k, 0x0102 + 0x0202 * k);
    }
    ASSERT_EQ(dump_memory(dump_file.c_str(), {2, 4, 0}, w64, 0, 0, halves).error, std::nullopt);
    EXPECT_EQ(test_support::read_file(dump_file), test_support::header + "0   0102030405060708\n");
    // 12 bytes are words 0 to 2 at width 32, so a dump to 3 is refused as a whole.
    EXPECT_EQ(dump_memory(dump_file.c_str(), {1, 12, 0}, w32, 1, 3, bytes).error,
              dump_file + ": dump of 1 to 3 outside the memory: 0 to 2 at width 32, 12 elements "
                          "of 8 bits");
    // Lane 0 of 2 is refused whatever the range.
    EXPECT_EQ(dump_memory(dump_file.c_str(), {1, 12, 0, 0, 2}, w32, 0, 0, bytes).error,
              dump_file + ": a lane is not dumped alone: dump the memory it is a part of");
}

// Firmware goes in by its content, at byte addresses: element 0 of lane 0
// at the base's byte, each element's bytes in the firmware's byte order.
TEST_F(LoadCore, FirmwareLoadsAtItsByteAddressesInItsByteOrder)
{
    using test_support::ihex_end;
    using test_support::ihex_line;
    using test_support::srec_line;
    // Bytes 01 to 0A at 0x1002; one more at 0x1020, past a 16-byte memory.
    const std::string bytes = "\1\2\3\4\5\6\7\x08\x09\x0A";
    // One Intel HEX data record with the ten bytes at 0x1002, then the end record.
    const std::string ihex = ihex_line(0, 0x1002, bytes) + "\n" + ihex_end + "\n";
    // The S-record file adds a UTF-8 mark, the lone byte at 0x1020 and an S9 end line.
    const std::string srec = "\xEF\xBB\xBF\n" + srec_line('1', 0x1002, 2, bytes) + "\n" +
                             srec_line('1', 0x1020, 2, "\xFF") + "\n" + srec_line('9', 0, 2, "") +
                             "\n";
    struct Case {
        const char* name;
        std::string file;
        const char* order;
        unsigned element_bytes;
        unsigned lane;
        unsigned lanes;
        std::vector<std::uint64_t> values;  // of elements 0 on; ~0: never written
    };
    constexpr std::uint64_t none = ~std::uint64_t{0};
    // Base 0x1000 is a byte address here. Little-endian 32-bit element 0 is bytes 1000 to 1003, of
    // which only 1002 and 1003 are given, so it reads 0x02010000; big-endian reads the same bytes
    // as 0x00000102. Byte lane 1 of 4 holds bytes 1001, 1005, 1009 and 100D, and only 1005 and
    // 1009 are given.
    const Case cases[] = {
        {"Intel HEX, 32-bit, little-endian",
         ihex,
         "little",
         4,
         0,
         1,
         {0x02010000, 0x06050403, 0x0A090807, none}},
        {"Intel HEX, 32-bit, big-endian",
         ihex,
         "big",
         4,
         0,
         1,
         {0x00000102, 0x03040506, 0x0708090A, none}},
        {"S-records, 16-bit, a part",
         srec,
         "little",
         2,
         0,
         1,
         {none, 0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, none, none}},
        {"S-records, byte lane 1 of 4", srec, "little", 1, 1, 4, {none, 0x04, 0x08, none}},
        {"ELF, big-endian, 32-bit",
         test_support::elf_file(false, true, {{1, 0x100, 0x1004, 8}}, 0x200),
         "little",
         4,
         0,
         1,
         {none, 0x01020304, 0x05060708, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.file;
        // The ELF's 8 bytes at file offset 0x100 are overwritten with 01 to 08. The expected
        // values place them from byte 0x1004, read big-endian even though the order set is little.
        if (file.starts_with("\x7F"
                             "ELF")) {
            file.replace(0x100, 8, "\1\2\3\4\5\6\7\x08");
        }
        test_support::write_file(load_file, file);
        // The byte order is a setting that persists between calls, so it is set before each case.
        ASSERT_EQ(set_text_firmware_byte_order(c.order), std::nullopt);
        TestMemory memory(c.values.size(), c.element_bytes);
        const MemoryShape shape{c.element_bytes, c.values.size(), 0x1000, c.lane, c.lanes};
        // A lane holds only some of the bytes, and the S-record byte at 0x1020 falls past the
        // 16-byte memory, so both kinds of case need load_memory_part.
        const Report report = c.lanes > 1 || c.file == srec
                                  ? load_memory_part(load_file.c_str(), shape, memory)
                                  : load_memory(load_file.c_str(), shape, memory);
        EXPECT_EQ(report.error, std::nullopt);
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            if (c.values[k] == none) {
                EXPECT_TRUE(memory.never_written(k)) << k;
            } else {
                EXPECT_EQ(memory.value(k), c.values[k]) << k;
            }
        }
    }
    // A bad order is refused, and little is set again so the setting carries into later tests as
    // little.
    EXPECT_EQ(set_text_firmware_byte_order("middle"),
              "the byte order must be \"little\" or \"big\", not \"middle\"");
    ASSERT_EQ(set_text_firmware_byte_order("little"), std::nullopt);
}

// The messages keep the forms given in each case, with @ replaced by the path. In every case
// elements 0 and 1, which a data record at 0x1002 would fill, stay unwritten, so nothing is stored
// before a refusal.
TEST_F(LoadCore, RefusesFirmwareAsBin2loadDoesOrWhereItMissesTheMemory)
{
    using test_support::ihex_end;
    using test_support::ihex_line;
    const std::string data = ihex_line(0, 0x1002, "\1\2\3\4") + "\n";
    std::string bad_checksum = ihex_line(0, 0x1002, "\1\2\3\4");
    // The record's last character is a hex digit of its checksum; changing it to another digit
    // always makes it wrong.
    bad_checksum.back() = bad_checksum.back() == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string file;
        bool part;
        std::string message;  // "@" stands for the file's name
    };
    const Case cases[] = {
        {"a bad checksum", bad_checksum + "\n" + ihex_end + "\n", false,
         "Bad checksum at line 1 of @"},
        {"nothing to load", ihex_end + "\n", false, "Nothing to convert in @: no byte to place"},
        {"a cut ELF file",
         test_support::elf_file(true, false, {{1, 0x100, 0x1000, 8}}, 0x200).substr(0, 80), false,
         "ELF file cut short in its headers: @"},
        {"a byte outside the whole memory", data + ihex_line(0, 0x1010, "x") + "\n" + ihex_end,
         false,
         "@: byte 1010 outside the memory: byte addresses 1000 to 100F, 4 elements of 32 bits"},
        {"a part no byte falls in", ihex_line(0, 0x2000, "x") + "\n" + ihex_end, true,
         "@: no byte of the file falls in the memory: byte addresses 1000 to 100F, 4 elements "
         "of 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(load_file, c.file);
        TestMemory memory(4, 4);
        const MemoryShape shape{4, 4, 0x1000};
        const Report report = c.part ? load_memory_part(load_file.c_str(), shape, memory)
                                     : load_memory(load_file.c_str(), shape, memory);
        std::string expected = c.message;
        // Only the first @ is replaced, and each message has exactly one.
        expected.replace(expected.find('@'), 1, load_file);
        EXPECT_EQ(report.error, expected);
        EXPECT_TRUE(memory.never_written(0) && memory.never_written(1));
    }
}

}  // namespace
