// Runs the real load2bin, on load files the real bin2load wrote and on ones
// written by hand, and checks what a user sees: the status, the one message,
// nothing on standard output, and the image, or no image at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "process.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Finished;
using test_support::read_file;
using test_support::run_program;
using test_support::utf8_path;
using test_support::write_file;

// The text expected on standard error whenever the argument count is wrong, whether there are too
// few arguments or too many.
const std::string usage = "USAGE:\nload2bin load-file image-file {16|32|64} [start-address]\n";

// Each test gets a fresh temporary folder, and every path below lies in it, so no two tests share
// a file.
class Load2bin : public testing::Test {
protected:
    // Expects the run to succeed and to write `expected`.
    void expect_image(const std::vector<std::string>& arguments, const std::string& expected)
    {
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.err, "Done\n");
        EXPECT_EQ(finished.out, "");
        // The image is compared with EXPECT_TRUE rather than EXPECT_EQ, so a mismatch over
        // megabytes prints only the size and not both contents.
        EXPECT_TRUE(read_file(image) == expected) << read_file(image).size() << " bytes";
    }

    // Expects the run to fail with `message`, leaving no image and the load
    // file as it was.
    void expect_refused(const std::vector<std::string>& arguments, const std::string& message)
    {
        // The load file is read before the run, so the last check can show that the refused run
        // left it byte for byte as it was.
        const std::string before = read_file(load_file);
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, message);
        EXPECT_EQ(finished.out, "");
        // A refusal must leave no image at all, neither an empty one nor a partly written one.
        EXPECT_FALSE(fs::exists(image));
        EXPECT_EQ(read_file(load_file), before);
    }

    // The same for a load file of a name beyond ASCII, which the message quotes.
    void expect_refused_named(const std::vector<std::string>& arguments, const std::string& message)
    {
        // The file is reached through utf8_path, while the plain string is what the message is
        // compared against.
        const std::string before = read_file(utf8_path(named_load_file));
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, message);
        EXPECT_EQ(finished.out, "");
        EXPECT_FALSE(fs::exists(image));
        EXPECT_EQ(read_file(utf8_path(named_load_file)), before);
    }

    // Declared before the paths so it is built first, since each path below is made from it.
    test_support::TempDir dir;
    const std::string named_load_file = dir.path() + "/記憶_Données.mem";
    const std::string original = dir / "original.bin";
    const std::string load_file = dir / "image.mem";
    const std::string image = dir / "image.bin";
};

TEST_F(Load2bin, UndoesBin2loadAtEveryWidthAndStartAddress)
{
    // Several blocks, a partial last word at every width.
    const std::string bytes = test_support::random_bytes(2 * 65536 + 13, 99);
    write_file(original, bytes);
    for (const char* width : {"16", "32", "64"}) {
        // An empty start means the argument is left out for both programs. FFFFFFF8 lies eight
        // bytes below the top of the 32-bit address space.
        for (const char* start : {"", "3", "FFFFFFF8"}) {
            SCOPED_TRACE(std::string(width) + " bits from '" + start + "'");
            std::vector<std::string> there = {"bin2load", original, load_file, width};
            std::vector<std::string> back = {"load2bin", load_file, image, width};
            if (*start != '\0') {
                there.emplace_back(start);
                back.emplace_back(start);
            }
            // An ASSERT, so that a failed bin2load stops this case before load2bin reads a load
            // file that was never written.
            ASSERT_EQ(run_program(there).status, 0);
            const std::size_t size = std::stoul(width) / 8;
            std::string padded = bytes;
            // The image comes back as whole words, filled with zeros: 131085 bytes become 131086
            // at width 16 and 131088 at widths 32 and 64.
            padded.resize((bytes.size() + size - 1) / size * size);
            expect_image(back, padded);
        }
    }
}

TEST_F(Load2bin, EmptyLoadFilesGiveEmptyImages)
{
    // A header alone and an empty file both give an empty image. The empty file does so even with
    // a start address, since there is no record to check the start against.
    write_file(load_file, "$INSTANCE u_ddr4qt__u_ddr_sp2ck\n$RADIX    HEX\n");
    expect_image({"load2bin", load_file, image, "32"}, "");
    write_file(load_file, "");
    expect_image({"load2bin", load_file, image, "64", "100"}, "");
}

TEST_F(Load2bin, RefusedLinesAreNamedWithTheirFileAndLine)
{
    struct Case {
        const char* text;
        const char* width;
        const char* message;  // followed by " at line N of <load file>"
    };
    // Each text is refused for one reason, and the message names the first line that is at fault.
    const Case cases[] = {
        {"$RADIX    HEX\n0   0201\n1   04G3\n", "16", "Not a record at line 3"},
        {"0   0201\r\n1\r\n", "16", "Not a record at line 2"},
        {"0   0201\n1   0403   extra\n", "16", "Not a record at line 2"},
        {"123456789   0201\n", "16", "Not a record at line 1"},
        {"0   00000201\n", "16", "Value of 8 digits fits width 32, not 16, at line 1"},
        {"0   0201\n", "64", "Value of 4 digits fits width 16, not 64, at line 1"},
        {"0   000201\n", "32", "Value of 6 digits fits no width at line 1"},
        {"0   0201\n80000000   0403\n", "16", "Address above 7FFFFFFF at line 2"},
        {"20000000   0000000000000000\n", "64", "Address above 1FFFFFFF at line 1"},
        {"\n1   0201\n0   0403\n", "16", "Record out of order at line 3"},
        {"1   0201\n1   0201\n", "16", "Record out of order at line 2"},
        {"0   0201\n$ADDRESS   0    3fffff\n", "16", "Header line among the records at line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(load_file, c.text);
        // Every message ends with the load file's name, after the line number.
        expect_refused({"load2bin", load_file, image, c.width},
                       std::string(c.message) + " of " + load_file + "\n");
    }
}

TEST_F(Load2bin, AStartAddressPastTheFirstRecordIsNamedAsTheStartAddress)
{
    write_file(utf8_path(named_load_file), "$RADIX    HEX\n0   04030201\n1   08070605\n");
    expect_refused_named({"load2bin", named_load_file, image, "32", "80000000"},
                         "Start address 80000000 (word address 20000000) is past the first "
                         "record, word address 0, at line 2 of " +
                             named_load_file + "\n");
}

TEST_F(Load2bin, ReadsUtf8WithAByteOrderMarkAndRefusesUtf16)
{
    write_file(load_file, "\xEF\xBB\xBF"
                          "0   0201\r\n");
    // The value 0201 is written low byte first: 01, then 02.
    expect_image({"load2bin", load_file, image, "16"}, "\x01\x02");
    const std::string text = "0   0201\r\n";
    for (const bool little_endian : {true, false}) {
        for (const bool marked : {true, false}) {
            // Four UTF-16 forms are tried: little-endian and big-endian, each with and without its
            // byte order mark. Each ASCII character becomes two bytes, with the zero byte after it
            // or before it.
            std::string utf16 = marked ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
            for (const char c : text) {
                utf16 += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
            }
            // PrintToString shows the zero bytes escaped in the trace.
            SCOPED_TRACE(testing::PrintToString(utf16));
            write_file(utf8_path(named_load_file), utf16);
            expect_refused_named({"load2bin", named_load_file, image, "16"},
                                 "UTF-16 text in " + named_load_file +
                                     ": save the load file as ASCII or UTF-8\n");
        }
    }
}

TEST_F(Load2bin, ArgumentsAreReadAsBin2loadReadsThem)
{
    write_file(load_file, "0   0201\n");
    // Two arguments and three arguments are both too few.
    expect_refused({"load2bin"}, usage);
    expect_refused({"load2bin", load_file, image}, usage);
    // Nothing to keep from older callers: a fifth argument is an error.
    expect_refused({"load2bin", load_file, image, "16", "0", "extra"}, usage);
    // Width 8 is refused with the width message, not with the usage text.
    expect_refused({"load2bin", load_file, image, "8"},
                   "Width should be either 16,32, or 64, not 8\n");
    expect_refused({"load2bin", load_file, image, "16", "zz"}, "Bad start address: zz\n");
    const std::string missing = dir / "missing.mem";
    // An input that does not exist is named in the message.
    expect_refused({"load2bin", missing, image, "16"}, "Cannot open input file " + missing + "\n");
    const std::string nowhere = dir / "missing/image.bin";
    // The output's folder does not exist, so the output file cannot be opened.
    const Finished no_folder = run_program({"load2bin", load_file, nowhere, "16"});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_EQ(no_folder.err, "Cannot open output file " + nowhere + "\n");
    // The same start address as bin2load's: 32bit is 32, 0x100 is 100.
    write_file(load_file, "40   04030201\n");
    // "32bit" is read as width 32 and "0x100" as hex 100, which is word 40 at width 32. So the
    // record at 40 becomes the image's first word, and its value 04030201 gives the bytes 01 02 03
    // 04.
    expect_image({"load2bin", load_file, image, "32bit", "0x100"}, "\x01\x02\x03\x04");
}

TEST_F(Load2bin, RefusesToWriteOverItsLoadFile)
{
    // An ASCII name, a Latin name, and a name with CJK characters and one character beyond the
    // Basic Multilingual Plane.
    for (const char* name : {"image.mem", "Abbild für Test.mem", "記憶_🚀.mem"}) {
        SCOPED_TRACE(name);
        // Joined as text: a path made of a narrow name on Windows would not be UTF-8.
        const std::string named = dir.path() + "/" + name;
        write_file(utf8_path(named), "0   0201\n");
        // A hard link under another name is the same file, which no comparison of the path text
        // would find.
        const std::string hard_link = dir.path() + "/ü_" + name;
        fs::create_hard_link(utf8_path(named), utf8_path(hard_link));
        // Three spellings of the load file are tried: the same text, the text with "./", and the
        // hard link. Each must be refused.
        for (const std::string& same : {named, dir.path() + "/./" + name, hard_link}) {
            const Finished finished = run_program({"load2bin", named, same, "16"});
            EXPECT_EQ(finished.status, 1);
            EXPECT_EQ(finished.err, "Output file is the input file: " + same + "\n");
            // The refused run leaves the load file as it was written.
            EXPECT_EQ(read_file(utf8_path(named)), "0   0201\n");
        }
    }
}

TEST_F(Load2bin, ReadAndWriteFailuresLeaveNoImage)
{
    if (test_support::on_windows) {
        GTEST_SKIP() << "Windows has no /proc/self/mem and no /dev/full";
    }
    // Reading /proc/self/mem from its start fails, and the program must report this as an I/O
    // error and leave no image behind.
    const Finished unreadable = run_program({"load2bin", "/proc/self/mem", image, "32"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "I/O error\n");
    EXPECT_FALSE(fs::exists(image));
    write_file(load_file, "0   04030201\n");
    // /dev/full opens but fails every write, so the message is about writing.
    const Finished full = run_program({"load2bin", load_file, "/dev/full", "32"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Cannot write output file /dev/full\n");
}

// A memory dump is mostly empty: far apart records leave the image's gap
// unwritten, a hole, where the file system has them.
TEST_F(Load2bin, GapsAreHolesInARegularFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "a file's allocated size is read here with POSIX stat";
#else
    // The record at FFFFFF covers bytes 3FFFFFC to 3FFFFFF. The image is therefore 4000000 bytes,
    // which is 64 MiB, and all but eight of those bytes are zero.
    write_file(load_file, "0   04030201\nFFFFFF   08070605\n");
    std::string expected(std::size_t{1} << 26, '\0');
    expected.replace(0, 4, "\x01\x02\x03\x04");
    expected.replace(expected.size() - 4, 4, "\x05\x06\x07\x08");
    expect_image({"load2bin", load_file, image, "32"}, expected);
    struct stat status {};
    ASSERT_EQ(stat(image.c_str(), &status), 0);
    // st_blocks counts 512-byte units. Less than 1 MiB allocated for a 64 MiB file means the gap
    // was left as a hole.
    EXPECT_LT(status.st_blocks * 512, 1 << 20) << "of " << status.st_size << " bytes";
#endif
}

TEST_F(Load2bin, GapsAreWrittenIntoAPipe)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipe to give by a file name here";
#else
    // Word 2 puts its bytes at offsets 4 and 5, after four zero bytes. Word 10005 puts its bytes
    // at 2000A, so the image is 2000C bytes long.
    write_file(load_file, "2   0201\n10005   0605\n");
    std::string expected(0x10005 * 2 + 2, '\0');
    expected.replace(4, 2, "\x01\x02");
    expected.replace(expected.size() - 2, 2, "\x05\x06");
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string piped;
    // A FIFO opened for writing waits until a reader opens it, and a full pipe blocks the writer.
    // So the reader runs on its own thread while load2bin runs.
    std::thread reader([&] { piped = read_file(pipe); });
    const Finished finished = run_program({"load2bin", load_file, pipe, "16"});
    // Joined before the checks, so piped holds everything that was written.
    reader.join();
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, "Done\n");
    EXPECT_TRUE(piped == expected) << piped.size() << " bytes";
    EXPECT_TRUE(fs::is_fifo(pipe));  // a pipe is never removed
#endif
}

}  // namespace
