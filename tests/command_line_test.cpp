// Runs the real program and checks what a user sees: the exit status, the one
// message on standard error, nothing on standard output, and the output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "elf_file.hpp"
#include "process.hpp"
#include "test_support.hpp"
#include "text_firmware.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::five_bytes;
using test_support::header;
using test_support::read_file;
using test_support::write_file;

using test_support::Finished;
using test_support::run_program;

class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        write_file(input, five_bytes);
        fs::create_directory(folder);
    }

    // Expects the run to fail with `message` and no output file to be made.
    void expect_refused(const std::vector<std::string>& arguments, const std::string& message)
    {
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, message);
        EXPECT_EQ(finished.out, "");
        EXPECT_FALSE(fs::exists(output));
    }

    // Expects the run to fail with `message` and to leave the input as it was.
    void expect_input_kept(const std::vector<std::string>& arguments, const std::string& message)
    {
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, message);
        EXPECT_EQ(read_file(input), five_bytes);
    }

    // Expects the run to succeed and to write `load_file`.
    void expect_done(const std::vector<std::string>& arguments, const std::string& load_file)
    {
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.err, "Done\n");
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(read_file(output), load_file);
    }

    test_support::TempDir dir;
    const std::string input = dir / "image.bin";
    const std::string output = dir / "image.mem";
    const std::string folder = dir / "folder";
    const std::string missing = dir / "missing";
};

TEST_F(CommandLine, WritesTheWorkedExamples)
{
    for (const test_support::WorkedExample& example : test_support::worked_examples) {
        std::vector<std::string> arguments = {"bin2load", input, output, example.width_typed};
        if (*example.start_address_typed != '\0') {
            arguments.emplace_back(example.start_address_typed);
        }
        expect_done(arguments, example.load_file);
    }
}

TEST_F(CommandLine, StartAddressZeroKeepsTheHeader)
{
    for (const char* zero : {"0", "00", "0x0"}) {
        expect_done({"bin2load", input, output, "32", zero},
                    header + "0   04030201\n1   00000005\n");
    }
}

TEST_F(CommandLine, ArgumentsAfterTheFourthAreIgnoredWithIt)
{
    expect_done({"bin2load", input, output, "32", "100", "extra"},
                header + "0   04030201\n1   00000005\n");
    expect_done({"bin2load", input, output, "32", "zz", "extra"},
                header + "0   04030201\n1   00000005\n");
}

TEST_F(CommandLine, EmptyInput)
{
    write_file(input, "");
    expect_done({"bin2load", input, output, "64"}, header);
    expect_done({"bin2load", input, output, "64", "8"}, "");
}

TEST_F(CommandLine, OverwritesAnExistingOutput)
{
    write_file(output, std::string(1000, 'x'));
    expect_done({"bin2load", input, output, "64"}, header + "0   0102030405000000\n");
}

// Names in several scripts, in a folder whose name is not ASCII either. They
// reach the program as UTF-8 bytes on every platform (on Windows through its
// manifest), so the load file is that of an ASCII-named copy and messages
// quote the names byte for byte.
TEST_F(CommandLine, NamesBeyondAsciiAreKeptByteForByte)
{
    using test_support::utf8_path;
    const std::string image = test_support::random_bytes(1000, 5);
    write_file(input, image);
    const Finished ascii = run_program({"bin2load", input, output, "32"});
    ASSERT_EQ(ascii.status, 0);
    const std::string load_file = read_file(output);

    const std::string place = dir.path() + "/Données_資料_папка";
    fs::create_directory(utf8_path(place));
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Größe_naïve.bin", "Ausgabe_é.mem"},
        {"文件_データ_자료.bin", "出力_结果.mem"},
        {"образ_🚀.bin", "📦_out.mem"},
    };
    for (const auto& [input_name, output_name] : names) {
        SCOPED_TRACE(input_name);
        const std::string named_input = place + "/" + input_name;
        const std::string named_output = place + "/" + output_name;
        write_file(utf8_path(named_input), image);
        const Finished finished = run_program({"bin2load", named_input, named_output, "32"});
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.err, "Done\n");
        EXPECT_EQ(read_file(utf8_path(named_output)), load_file);
    }

    const std::string missing_input = place + "/缺失_ñ_😶.bin";
    const Finished no_input = run_program({"bin2load", missing_input, output, "32"});
    EXPECT_EQ(no_input.status, 1);
    EXPECT_EQ(no_input.err, "Cannot open input file " + missing_input + "\n");
    const std::string nowhere = place + "/不存在_ø/出力.mem";
    const Finished no_folder = run_program({"bin2load", input, nowhere, "32"});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_EQ(no_folder.err, "Cannot open output file " + nowhere + "\n");
}

// The check that keeps a file from being converted onto itself must find the
// file that opening the output would empty, whatever the script of its name.
TEST_F(CommandLine, RefusesToConvertAFileOntoItselfWhateverTheScriptOfItsName)
{
    using test_support::utf8_path;
    const std::string place = dir.path() + "/Données_資料";
    fs::create_directory(utf8_path(place));
    struct Name {
        const char* name;
        const char* other_case;  // the same file on Windows, whose names ignore case
    };
    for (const auto& [name, other_case] :
         {Name{"Bild für Test.bin", "BILD FÜR TEST.BIN"},
          Name{"文件_データ.bin", "文件_データ.BIN"}, Name{"образ_🚀.bin", "ОБРАЗ_🚀.BIN"}}) {
        SCOPED_TRACE(name);
        const std::string image = place + "/" + name;
        const std::string hard_link = place + "/ü_" + name;
        write_file(utf8_path(image), five_bytes);
        fs::create_hard_link(utf8_path(image), utf8_path(hard_link));
        std::vector<std::string> same = {image, place + "/./" + name, hard_link};
        if (test_support::on_windows) {
            same.push_back(place + "/" + other_case);
        }
        for (const std::string& output_name : same) {
            const Finished finished = run_program({"bin2load", image, output_name, "32"});
            EXPECT_EQ(finished.status, 1) << output_name;
            EXPECT_EQ(finished.err, "Output file is the input file: " + output_name + "\n");
            EXPECT_EQ(read_file(utf8_path(image)), five_bytes) << output_name;
        }
    }
}

// A command line of exactly --help or --version is answered on standard
// output with status 0, by both programs; any other keeps its old bytes.
TEST_F(CommandLine, HelpAndVersionAreAnsweredOnStandardOutput)
{
    for (const std::string program : {"bin2load", "load2bin"}) {
        const Finished help = run_program({program, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("16, 32 or 64"), std::string::npos);
        EXPECT_NE(help.out.find("start-address"), std::string::npos);
        // Where the simulators' loaders are, which --help is the one place to ask.
        EXPECT_NE(help.out.find("pkg-config --variable=loaderdir bin2load"), std::string::npos);
        const Finished version = run_program({program, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.out, program + " " + BIN2LOAD_VERSION + "\n");
    }
    const std::string usage = "USAGE:\nbin2load input-file output-file {16|32}\n";
    expect_refused({"bin2load", "--help", "--version"}, usage);
    expect_refused({"bin2load", "-h"}, usage);
    expect_refused({"bin2load", "--HELP"}, usage);
}

TEST_F(CommandLine, TooFewArgumentsShowUsage)
{
    const std::string usage = "USAGE:\nbin2load input-file output-file {16|32}\n";
    expect_refused({"bin2load"}, usage);
    expect_refused({"bin2load", input}, usage);
    expect_refused({"bin2load", input, output}, usage);
    // Without a program name, the usage line shows none.
    expect_refused({""}, "USAGE:\n input-file output-file {16|32}\n");
    if (!test_support::on_windows) {
        expect_refused({}, "USAGE:\n input-file output-file {16|32}\n");
    }
}

TEST_F(CommandLine, BadWidthIsReportedAsTypedBeforeAnythingElse)
{
    for (const char* width :
         {"abc", "0x20", "-16", "8", " 48", "4294967328", "99999999999999999999"}) {
        expect_refused({"bin2load", missing, output, width, "zz"},
                       std::string("Width should be either 16,32, or 64, not ") + width + "\n");
    }
}

TEST_F(CommandLine, BadStartAddressIsReportedAsTyped)
{
    expect_refused({"bin2load", input, output, "32", "zz"}, "Bad start address: zz\n");
    expect_refused({"bin2load", input, output, "32", "0x"}, "Bad start address: 0x\n");
}

TEST_F(CommandLine, FilesThatCannotBeOpened)
{
    expect_refused({"bin2load", missing, output, "32"}, "Cannot open input file " + missing + "\n");
    const std::string nowhere = missing + "/out.mem";
    expect_input_kept({"bin2load", input, nowhere, "32"},
                      "Cannot open output file " + nowhere + "\n");
}

// Reading memory the process does not map fails, where it can be opened as a file.
constexpr char unreadable[] = "/proc/self/mem";

TEST_F(CommandLine, ReadFailureIsAnIoErrorAndLeavesNoOutput)
{
    if (!fs::exists(unreadable)) {
        GTEST_SKIP() << "this platform has no " << unreadable;
    }
    const Finished finished = run_program({"bin2load", unreadable, output, "32"});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "I/O error\n");
    EXPECT_EQ(finished.out, "");
    EXPECT_FALSE(fs::exists(output));  // a header alone would pass for an empty image
}

TEST_F(CommandLine, AFailedRunLeavesAnOutputReachedThroughALinkInPlace)
{
    if (!fs::exists(unreadable)) {
        GTEST_SKIP() << "this platform has no " << unreadable;
    }
    std::error_code error;
    fs::create_symlink(output, dir / "link.mem", error);
    if (error) {
        GTEST_SKIP() << "this platform cannot make a symbolic link here: " << error.message();
    }
    const Finished finished = run_program({"bin2load", unreadable, dir / "link.mem", "32"});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "I/O error\n");
    EXPECT_TRUE(fs::is_symlink(dir / "link.mem"));
    EXPECT_EQ(read_file(output), header);
}

TEST_F(CommandLine, FolderAsInputIsRefusedBeforeTheOutputIsTouched)
{
    const std::string earlier = "an earlier load file";
    write_file(output, earlier);
    const Finished finished = run_program({"bin2load", folder, output, "32"});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "Cannot open input file " + folder + "\n");
    EXPECT_EQ(read_file(output), earlier);
}

TEST_F(CommandLine, FailedWritesAreNeverDone)
{
    if (test_support::on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    // Five bytes fail only at the close; a large image fails while converting.
    for (const std::string& image : {five_bytes, test_support::random_bytes(1 << 20, 3)}) {
        write_file(input, image);
        const Finished finished = run_program({"bin2load", input, "/dev/full", "32"});
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, "Cannot write output file /dev/full\n");
        EXPECT_EQ(finished.out, "");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));  // a device is never removed
    }
}

TEST_F(CommandLine, ImagesPast2GiBAreRead)
{
    if (test_support::on_windows) {
        GTEST_SKIP() << "Windows has no /dev/full";
    }
    // Sparse, so it costs no disk; the full device ends the run at the first write.
    fs::resize_file(input, (std::uintmax_t{1} << 31) + 5);
    const Finished finished = run_program({"bin2load", input, "/dev/full", "32"});
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "Cannot write output file /dev/full\n");
}

TEST_F(CommandLine, RefusesToConvertAFileOntoItself)
{
    fs::create_hard_link(input, dir / "hard.bin");
    for (const std::string& same : {input, dir.path() + "/./image.bin", dir / "hard.bin"}) {
        expect_input_kept({"bin2load", input, same, "32"},
                          "Output file is the input file: " + same + "\n");
    }
}

TEST_F(CommandLine, RefusesToConvertAFileOntoItselfThroughASymbolicLink)
{
    std::error_code error;
    fs::create_symlink(input, dir / "link.bin", error);
    if (error) {
        GTEST_SKIP() << "this platform cannot make a symbolic link here: " << error.message();
    }
    expect_input_kept({"bin2load", input, dir / "link.bin", "32"},
                      "Output file is the input file: " + dir / "link.bin" + "\n");
}

TEST_F(CommandLine, DevicesMayBeBothInputAndOutput)
{
    using test_support::null_device;
    const Finished finished = run_program({"bin2load", null_device, null_device, "32"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, "Done\n");
}

TEST_F(CommandLine, PipedInputGivesTheSameFileAsARegularOne)
{
    if (!test_support::can_pipe_input_by_name()) {
        GTEST_SKIP() << "this platform has no /dev/stdin";
    }
    // Several blocks, written in pieces that do not divide a block, ending
    // off a word boundary.
    const std::string image = test_support::random_bytes(3 * 65536 + 5, 11);
    write_file(input, image);
    for (const char* width : {"16", "32", "64"}) {
        const std::string from_pipe = dir / "pipe.mem";
        const Finished piped = run_program({"bin2load", "/dev/stdin", from_pipe, width}, image);
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.err, "Done\n");
        expect_done({"bin2load", input, output, width}, read_file(from_pipe));
    }
    // Firmware is read where its headers say, or twice: a pipe cannot be, and
    // the earlier output stays.
    const std::string earlier = read_file(output);
    for (const char* format : {"elf", "ihex", "srec"}) {
        const Finished piped =
            run_program({"bin2load", "--from", format, "/dev/stdin", output, "32"}, image);
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, "Cannot read firmware from a pipe: /dev/stdin: give a file\n");
        EXPECT_EQ(read_file(output), earlier);
    }
}

// FNV-1a: enough to tell two load files apart, the same on every platform.
std::uint64_t fingerprint(const std::string& bytes)
{
    std::uint64_t hash = 0xCBF29CE484222325;
    for (char byte : bytes) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3;
    }
    return hash;
}

TEST_F(CommandLine, RandomImagesGiveTheSameBytesOnEveryPlatform)
{
    // Fingerprints of the load files as an x86-64 Linux build writes them,
    // checked once against a separate reference conversion.
    struct Case {
        const char* width;
        const char* start_address;  // empty: none given
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {"16", "", 9026357902960476306u},
        {"32", "", 10403024035548894882u},
        {"64", "", 12651330739188409099u},
        {"16", "3", 9734924360987349974u},
        {"32", "0xFFFFF000", 16041919742921924184u},
        {"64", "-8", 7325508192917741629u},
    };
    // Several blocks, ending off every word boundary; mt19937 is the same everywhere.
    write_file(input, test_support::random_bytes(2 * 65536 + 13, 2026));
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"bin2load", input, output, c.width};
        if (*c.start_address != '\0') {
            arguments.emplace_back(c.start_address);
        }
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.err, "Done\n");
        EXPECT_EQ(fingerprint(read_file(output)), c.fingerprint)
            << "width " << c.width << " from " << c.start_address;
    }
}

// Firmware with each byte at its address: a ROM at 0x1000 and, out of order
// in the file, a RAM at 0x80000000 whose first word a byte alone begins.
TEST_F(CommandLine, ElfSegmentsGoWhereTheyWereLinked)
{
    std::string elf = test_support::elf_file(
        false, true, {{1, 0x100, 0x80000001, 3}, {1, 0x110, 0x1000, 6}, {1, 0x120, 0x80000000, 1}},
        0x200);
    elf.replace(0x100, 3, "\x11\x12\x13");
    elf.replace(0x110, 6, "\x01\x02\x03\x04\x05\x06");
    elf.replace(0x120, 1, "\x10");
    write_file(input, elf);
    expect_done({"bin2load", "--from", "elf", input, output, "32"},
                header + "400   04030201\n401   00000605\n20000000   13121110\n");
    // The RAM moved to 0, the ROM round to the top: no header.
    expect_done({"bin2load", "--from", "elf", input, output, "16", "-80000000"},
                "0   1110\n1   1312\n40000800   0201\n40000801   0403\n40000802   0605\n");
    // --from binary is the raw conversion.
    write_file(input, five_bytes);
    expect_done({"bin2load", "--from", "binary", input, output, "32"},
                header + "0   04030201\n1   00000005\n");
}

// The same firmware as Intel HEX and as S-records, as editors and other tools
// leave them: CR LF, lower case, blank lines, a record out of address order.
TEST_F(CommandLine, TextFirmwareGoesWhereItsRecordsSay)
{
    using namespace test_support;
    const std::string ihex = ihex_extended(4, 0x8000) + "\r\n" + ihex_line(0, 1, "\x11\x12\x13") +
                             "\r\n\r\n" + ihex_extended(4, 0) + "\r\n" +
                             ihex_line(0, 0x1000, "\x01\x02\x03") + "\r\n" +
                             ihex_line(0, 0x1003, "\x04\x05\x06") + "\r\n" +
                             ihex_extended(4, 0x8000) + "\r\n" + ihex_line(0, 0, "\x10") + "\r\n" +
                             ihex_line(5, 0, std::string(4, 0)) + "\r\n" + ihex_end + "\r\n";
    std::string lower = ihex;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string srec =
        srec_line('0', 0, 2, "fw") + "\n" + srec_line('3', 0x80000001, 4, "\x11\x12\x13") + "\n\n" +
        srec_line('1', 0x1000, 2, "\x01\x02\x03\x04") + "\n" +
        srec_line('2', 0x1004, 3, "\x05\x06") + "\n" + srec_line('3', 0x80000000, 4, "\x10") +
        "\n" + srec_line('5', 4, 2, "") + "\n" + srec_line('7', 0, 4, "") + "\n";
    const std::string expected = header + "400   04030201\n401   00000605\n20000000   13121110\n";
    for (const auto& [format, file] : {std::pair{"ihex", lower}, {"srec", srec}}) {
        SCOPED_TRACE(format);
        write_file(input, file);
        expect_done({"bin2load", "--from", format, input, output, "32"}, expected);
        // The RAM moved to 0, the ROM round to the top: no header.
        expect_done({"bin2load", "--from", format, input, output, "16", "-80000000"},
                    "0   1110\n1   1312\n40000800   0201\n40000801   0403\n40000802   0605\n");
    }
}

// A bad line is named with its number, counting blank ones; nothing is left.
TEST_F(CommandLine, BadTextFirmwareIsRefusedWithItsLine)
{
    using namespace test_support;
    const std::string data = ihex_line(0, 0x10, "\x01\x02") + "\n";
    std::string bad_checksum = ihex_line(0, 0x20, "\x01\x02");
    bad_checksum.back() = bad_checksum.back() == '0' ? '1' : '0';
    struct Case {
        const char* format;
        std::string file;
        std::string message;  // before " of <input>"
    };
    const Case cases[] = {
        {"ihex", data + "\n10 00 00\n", "Not an Intel HEX record at line 3"},
        {"ihex", data + ":10002g00\n", "Not a hex digit at line 2"},
        {"ihex", data + ":03001000010200\n", "Record of the wrong length at line 2"},
        {"ihex", data + bad_checksum + "\n" + ihex_end + "\n", "Bad checksum at line 2"},
        {"ihex", data + ihex_line(6, 0, "") + "\n", "Unknown record type at line 2"},
        {"ihex", ihex_extended(4, 0xFFFF) + "\n" + ihex_line(0, 0xFFFF, "\x01\x02") + "\n",
         "Address at or above 4 GiB at line 2"},
        {"ihex", data + ihex_end + "\n\n" + data, "Record after the end record at line 4"},
        {"ihex", data + ihex_line(0, 0x11, "\x03") + "\n" + ihex_end + "\n",
         "Records overlap at address 11 at line 2"},
        {"srec", data, "Not an S-record at line 1"},
        {"srec", srec_line('1', 0, 2, "ab") + "\n" + srec_line('4', 0, 2, "") + "\n",
         "Unknown record type at line 2"},
        {"srec", srec_line('1', 0, 2, "ab") + "\n" + srec_line('5', 2, 2, "") + "\n",
         "Wrong record count at line 2"},
        {"srec", srec_line('3', 0xFFFFFFFF, 4, "ab") + "\n", "Address at or above 4 GiB at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write_file(input, c.file);
        expect_refused({"bin2load", "--from", c.format, input, output, "32"},
                       c.message + " of " + input + "\n");
    }
    write_file(input, data);
    expect_refused({"bin2load", "--from", "ihex", input, output, "32"},
                   "No end record: " + input + "\n");
    // Beyond ASCII, the file read twice by its name is named byte for byte.
    const std::string named = dir.path() + "/固件_Größe_🚀.hex";
    const std::string named_output = dir.path() + "/出力_é.mem";
    write_file(utf8_path(named), data + ihex_end + "\n");
    const Finished converted =
        run_program({"bin2load", "--from", "ihex", named, named_output, "16"});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(read_file(utf8_path(named_output)), header + "8   0201\n");
    write_file(utf8_path(named), data + bad_checksum + "\n" + ihex_end + "\n");
    const Finished refused = run_program({"bin2load", "--from", "ihex", named, named_output, "16"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Bad checksum at line 2 of " + named + "\n");
    EXPECT_EQ(read_file(utf8_path(named_output)), header + "8   0201\n");  // kept
}

TEST_F(CommandLine, InputsThatAreNoFirmwareOfTheirFormatAreRefused)
{
    expect_refused({"bin2load", "--from", "hex", input, output, "32"},
                   "Input format should be binary, elf, ihex or srec, not hex\n");
    expect_refused({"bin2load", "--from", "elf", input, output, "32"},
                   "Not an ELF file: " + input + "\n");
    write_file(input, test_support::elf_file(true, false, {{1, 0x100, 0x1000, 0x200}}, 0x200));
    expect_refused({"bin2load", "--from", "elf", input, output, "32"},
                   "Segment past the end of the file: " + input + "\n");
    write_file(input, test_support::elf_file(true, false, {{1, 0x100, 0x10, 0x10}}, 0x200,
                                             {{0, 0, 0, 0}, {1, 2, 0x1F0, 0x20}}, 0x180));
    expect_refused({"bin2load", "--from", "elf", input, output, "32"},
                   "Section past the end of the file: " + input + "\n");
    write_file(input, test_support::elf_file(true, false, {}, 0x200));
    expect_refused({"bin2load", "--from", "elf", input, output, "32"},
                   "No loadable segment in ELF file: " + input + ": link it first\n");
    // Beyond ASCII: the firmware converts and a bad one is named byte for byte.
    using test_support::utf8_path;
    const std::string firmware = dir.path() + "/固件_Größe_🚀.elf";
    const std::string named_output = dir.path() + "/出力_é.mem";
    write_file(utf8_path(firmware),
               test_support::elf_file(false, false, {{1, 0x100, 0, 4}}, 0x200));
    const Finished named = run_program({"bin2load", "--from", "elf", firmware, named_output, "32"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "Done\n");
    EXPECT_TRUE(fs::exists(utf8_path(named_output)));
    write_file(utf8_path(firmware), five_bytes);
    const Finished not_elf =
        run_program({"bin2load", "--from", "elf", firmware, named_output, "32"});
    EXPECT_EQ(not_elf.status, 1);
    EXPECT_EQ(not_elf.err, "Not an ELF file: " + firmware + "\n");
    EXPECT_TRUE(fs::exists(utf8_path(named_output)));  // the earlier one, kept
}

// --from=FORMAT is --from FORMAT; anywhere but first, --from would once have
// been ignored (or taken for a file name or width) and the firmware
// converted as a raw image with "Done": it is refused, touching nothing.
TEST_F(CommandLine, FromIsTakenFirstInEitherFormAndRefusedElsewhere)
{
    std::string elf = test_support::elf_file(false, false, {{1, 0x100, 0x1000, 4}}, 0x200);
    elf.replace(0x100, 4, "\x01\x02\x03\x04");
    write_file(input, elf);
    expect_done({"bin2load", "--from", "elf", input, output, "32"}, header + "400   04030201\n");
    const std::string converted = read_file(output);
    fs::remove(output);
    expect_done({"bin2load", "--from=elf", input, output, "32"}, converted);
    fs::remove(output);
    expect_refused({"bin2load", "--from=", input, output, "32"},
                   "Input format should be binary, elf, ihex or srec, not \n");
    const std::string misplaced = "Option --from comes first, before input-file: ";
    const std::vector<std::vector<std::string>> refused = {
        {"bin2load", input, output, "32", "80000000", "--from", "elf"},
        {"bin2load", input, output, "32", "--from=elf"},
        {"bin2load", input, "--from", "elf", output, "32"},
        {"bin2load", "--from", "elf", input, output, "32", "0", "--from", "ihex"},
        {"bin2load", "--from", "elf", "--from", "elf", input, output, "32"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        const std::string& option =
            *std::find_if(arguments.begin() + 2, arguments.end(), [](const std::string& argument) {
                return argument.rfind("--from", 0) == 0;
            });
        expect_refused(arguments, misplaced + option + "\n");
    }
    // Refused before the output is opened: an earlier one stays as it was.
    write_file(output, "earlier");
    const Finished kept = run_program({"bin2load", input, output, "32", "0", "--from", "elf"});
    EXPECT_EQ(kept.err, misplaced + "--from\n");
    EXPECT_EQ(read_file(output), "earlier");
    fs::remove(output);
    // Other arguments past the start address are still ignored.
    expect_done({"bin2load", "--from", "elf", input, output, "32", "0", "more"}, converted);
    fs::remove(output);
    // load2bin reads load files only, wherever --from stands.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"load2bin", "--from", "elf", input, output, "32"},
          std::vector<std::string>{"load2bin", "--from=ihex", input, output, "32"},
          std::vector<std::string>{"load2bin", input, output, "32", "--from"}}) {
        const Finished finished = run_program(arguments);
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, "load2bin reads load files only: it takes no --from\n");
        EXPECT_FALSE(fs::exists(output));
    }
}

// Firmware is read and checked whole before the output is opened: a bad
// file (a checksum on line 1, a pipe) leaves an earlier output, and the
// file a link names, as they were; firmware that places no byte is refused
// rather than written as an empty load file with "Done".
TEST_F(CommandLine, BadFirmwareLeavesTheOutputAsItWas)
{
    const std::string target = dir / "target.mem";
    const std::string link = dir / "link.mem";
    std::error_code error;
    fs::create_symlink(target, link, error);
    const bool linked = !error;
    struct Case {
        const char* format;
        std::string firmware;
        std::string message;
    };
    const Case cases[] = {
        {"ihex", ":0100000041BF\n:00000001FF\n", "Bad checksum at line 1 of " + input + "\n"},
        {"srec", "S1040000414F\nS9030000FB\n", "Bad checksum at line 1 of " + input + "\n"},
        {"ihex", ":00000001FF\n", "Nothing to convert in " + input + ": no byte to place\n"},
        {"srec", "S0030000FC\nS9030000FC\n",
         "Nothing to convert in " + input + ": no byte to place\n"},
        {"elf", test_support::elf_file(true, false, {{1, 0x100, 0x1000, 0}}, 0x200),
         "Nothing to convert in " + input + ": no byte to place\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware.substr(0, 24));
        write_file(input, c.firmware);
        write_file(output, "earlier");
        const Finished finished =
            run_program({"bin2load", "--from", c.format, input, output, "32"});
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, c.message);
        EXPECT_EQ(read_file(output), "earlier");
        if (linked) {
            write_file(target, "the link's target");
            run_program({"bin2load", "--from", c.format, input, link, "32"});
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(read_file(target), "the link's target");
        }
    }
    // Names beyond ASCII: the firmware named byte for byte, an earlier
    // output of such a name kept, and a misplaced --from refused before it
    // is touched.
    using test_support::utf8_path;
    const std::string named = dir.path() + "/固件_Größe_🚀.hex";
    const std::string named_output = dir.path() + "/出力_é.mem";
    write_file(utf8_path(named), ":00000001FF\n");
    write_file(utf8_path(named_output), "earlier");
    const Finished nothing = run_program({"bin2load", "--from", "ihex", named, named_output, "32"});
    EXPECT_EQ(nothing.err, "Nothing to convert in " + named + ": no byte to place\n");
    EXPECT_EQ(read_file(utf8_path(named_output)), "earlier");
    const Finished misplaced = run_program({"bin2load", named, named_output, "32", "--from=ihex"});
    EXPECT_EQ(misplaced.err, "Option --from comes first, before input-file: --from=ihex\n");
    EXPECT_EQ(read_file(utf8_path(named_output)), "earlier");
}

TEST_F(CommandLine, SampleImageConverts)
{
    const std::string sample = std::string(EXAMPLES_DIR) + "/sample.bin";
    const Finished finished = run_program({"bin2load", sample, output, "32"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, "Done\n");
    EXPECT_EQ(read_file(output).rfind(header + "0   326E6962\n", 0), 0u);
}

}  // namespace
