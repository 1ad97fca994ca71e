// Fails the program's I/O calls on purpose, signals it at every point of a
// run and runs it as farm jobs run (signals ignored, a file-size limit), and
// checks that every run still tells the truth: either "Done" with the whole
// load file, or status 1 with the message of what failed, or the end by a
// signal, and then never an empty or a half load file; never a changed
// input. Built for POSIX systems only. The preloads need a dynamically linked
// program on Linux with glibc, run natively, and signals to an emulated program reach the emulator:
// those cases are skipped by name elsewhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "elf_file.hpp"
#include "faults/preload_names.hpp"
#include "process_posix.hpp"
#include "program_under_test.hpp"
#include "test_support.hpp"
#include "text_firmware.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Finished;
using test_support::Launch;
using test_support::read_file;
using test_support::run_program;
using test_support::run_program_with;
using test_support::write_file;

// Empty where this build has no such preload.
constexpr char fault_preload[] = FAULT_PRELOAD;
constexpr char fiu_preloads[] = FIU_PRELOADS;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_address_sanitizer = true;
#else
constexpr bool under_address_sanitizer = false;
#endif

bool emulated()
{
    return !test_support::launcher.empty();
}

std::string signal_name(int signal_number)
{
    return sigabbrev_np(signal_number);
}

// Under AddressSanitizer a preload comes before its runtime, which it would
// otherwise refuse; the sanitizer's other options stay as they are.
std::string asan_options()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    return (options != nullptr ? std::string(options) + ":" : "") + "verify_asan_link_order=0";
}

// The fault preload with `variables` for it.
Launch preloaded(std::map<std::string, std::string> variables)
{
    variables["LD_PRELOAD"] = fault_preload;
    variables["ASAN_OPTIONS"] = asan_options();
    return {variables, {}, {}, {}};
}

// Several blocks and a partial last word at every width.
const std::string image = test_support::random_bytes(3 * 65536 + 5, 11);

struct Case {
    const char* program;  // bin2load converts the image, load2bin its load file
    const char* width;
    const char* start_address;      // empty: none
    const char* input_format = "";  // bin2load's --from, if any: the image as firmware
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.program << " width " << c.width << " start address '" << c.start_address
         << "' input format '" << c.input_format << "'";
}

std::string name_of(const testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.program) + "_width_" + info.param.width +
           (*info.param.start_address != '\0' ? "_from_" + std::string(info.param.start_address)
                                              : "") +
           (*info.param.input_format != '\0' ? "_" + std::string(info.param.input_format) : "");
}

// The image as firmware of `format`: its second half at 0x100, its first at
// 0x80000000, out of address order in the file.
std::string firmware_of(const std::string& format)
{
    using namespace test_support;
    const std::size_t half = image.size() / 2;
    if (format == "elf") {
        constexpr std::size_t headers = 0x1000;
        std::string file = elf_file(
            false, false,
            {{1, headers, 0x80000000, half}, {1, headers + half, 0x100, image.size() - half}},
            headers + image.size());
        return file.replace(headers, image.size(), image);
    }
    constexpr std::size_t record_size = 32;
    std::string file;
    for (std::size_t at = 0; at < image.size(); at += record_size) {
        const std::uint32_t address =
            static_cast<std::uint32_t>(at < half ? 0x80000000 + at : 0x100 + at - half);
        const std::string bytes =
            image.substr(at, std::min(record_size, (at < half ? half : image.size()) - at));
        file += format == "ihex"
                    ? ihex_extended(4, static_cast<std::uint16_t>(address >> 16)) + "\n" +
                          ihex_line(0, static_cast<std::uint16_t>(address), bytes)
                    : srec_line('3', address, 4, bytes);
        file += "\n";
        if (at < half && at + record_size > half) {
            at = half - record_size;  // the second half from its first byte
        }
    }
    return file + (format == "ihex" ? ihex_end : srec_line('7', 0, 4, "")) + "\n";
}

// The calls of a clean run, one line each, and what it wrote.
struct CleanRun {
    std::vector<std::string> calls;
    std::string output;
};

class Faults : public testing::TestWithParam<Case> {
protected:
    // bin2load's input is the image; load2bin's is the image's load file.
    void SetUp() override
    {
        write_file(input, image);
        if (*GetParam().input_format != '\0') {
            write_file(input, firmware_of(GetParam().input_format));
        }
        if (std::string(GetParam().program) == "load2bin") {
            const std::string image_file = dir / "image.raw";
            write_file(image_file, image);
            std::vector<std::string> to_load_file = {"bin2load", image_file, input,
                                                     GetParam().width};
            if (*GetParam().start_address != '\0') {
                to_load_file.emplace_back(GetParam().start_address);
            }
            ASSERT_EQ(run_program(to_load_file).status, 0);
        }
        input_bytes = read_file(input);
    }

    std::vector<std::string> arguments() const
    {
        std::vector<std::string> arguments = {GetParam().program};
        if (*GetParam().input_format != '\0') {
            arguments.insert(arguments.end(), {"--from", GetParam().input_format});
        }
        arguments.insert(arguments.end(), {input, output, GetParam().width});
        if (*GetParam().start_address != '\0') {
            arguments.emplace_back(GetParam().start_address);
        }
        return arguments;
    }

    CleanRun clean_run()
    {
        const Finished clean =
            run_program_with(arguments(), preloaded({{preload::list_calls_in, dir / "calls"}}));
        EXPECT_EQ(clean.status, 0);
        CleanRun run{{}, read_file(output)};
        std::istringstream lines(read_file(dir / "calls"));
        for (std::string call; std::getline(lines, call);) {
            run.calls.push_back(call);
        }
        EXPECT_GE(run.calls.size(), 8u) << "the preload saw too few calls";
        return run;
    }

    // The output is absent, or the whole of it: never empty, never half.
    void expect_none_or_whole(const std::string& whole)
    {
        if (!fs::exists(output)) {
            return;
        }
        // Not EXPECT_EQ: its line diff of two load files this size needs gigabytes.
        const std::string written = read_file(output);
        EXPECT_TRUE(written == whole)
            << "the output differs: " << written.size() << " bytes of " << whole.size()
            << ", the first difference at byte "
            << std::distance(
                   written.begin(),
                   std::mismatch(written.begin(), written.end(), whole.begin(), whole.end()).first);
    }

    // Checks one run's ending against the clean run's output.
    void expect_truthful(const Finished& finished, const std::string& whole)
    {
        ASSERT_NE(finished.status, -1) << "the program died of a signal";
        EXPECT_TRUE(read_file(input) == input_bytes) << "the input changed";
        if (finished.status == 0) {
            ASSERT_TRUE(fs::exists(output));
            expect_none_or_whole(whole);
        } else {
            EXPECT_EQ(finished.status, 1);
            EXPECT_FALSE(fs::exists(output)) << "a failed run left its output";
        }
    }

    test_support::TempDir dir;
    const std::string input = dir / "input";
    const std::string output = dir / "output";
    std::string input_bytes;
};

// What a run must say when the call named in the clean run's list fails.
std::string expected_message(const std::string& call, const std::string& input,
                             const std::string& output)
{
    using preload::for_reading;
    using preload::for_writing;
    if (call == std::string("fopen") + for_reading) {
        return "Cannot open input file " + input + "\n";
    }
    if (call == std::string("fopen") + for_writing) {
        return "Cannot open output file " + output + "\n";
    }
    if (call == std::string("fclose") + for_reading) {
        return "Done\n";  // nothing is lost closing the input
    }
    if (call.ends_with(for_reading)) {
        return "I/O error\n";
    }
    return "Cannot write output file " + output + "\n";
}

TEST_P(Faults, EachCallFailingInTurn)
{
    if (*fault_preload == '\0') {
        GTEST_SKIP() << "the fault preload needs a dynamically linked program on Linux with "
                        "glibc, run natively";
    }
    const CleanRun clean = clean_run();
    for (std::size_t n = 1; n <= clean.calls.size(); ++n) {
        const std::string& call = clean.calls[n - 1];
        SCOPED_TRACE("call " + std::to_string(n) + ", " + call);
        fs::remove(output);
        const Finished finished =
            run_program_with(arguments(), preloaded({{preload::fail_nth_call, std::to_string(n)}}));
        expect_truthful(finished, clean.output);
        EXPECT_EQ(finished.err, expected_message(call, input, output));
        EXPECT_EQ(finished.status, finished.err == "Done\n" ? 0 : 1);
    }
}

// A signal that ends a run, arriving right after each call in turn: the run
// ends by it and leaves no output or the whole one. Started with the signal
// ignored, as nohup and a background job leave them, the run goes on to the end.
TEST_P(Faults, EachCallFollowedBySignal)
{
    if (*fault_preload == '\0') {
        GTEST_SKIP() << "the fault preload needs a dynamically linked program on Linux with "
                        "glibc, run natively";
    }
    const CleanRun clean = clean_run();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (std::size_t n = 1; n <= clean.calls.size(); ++n) {
            SCOPED_TRACE(signal_name(signal_number) + " after call " + std::to_string(n) + ", " +
                         clean.calls[n - 1]);
            fs::remove(output);
            Launch launch = preloaded({{preload::signal_after_nth_call, std::to_string(n)},
                                       {preload::signal_to_raise, std::to_string(signal_number)}});
            test_support::Started run(arguments(), launch);
            run.wait();
            EXPECT_EQ(run.ending_signal(), signal_number);
            expect_none_or_whole(clean.output);

            if (signal_number != SIGTERM) {
                fs::remove(output);
                launch.ignored_signals = {signal_number};
                const Finished ignored = run_program_with(arguments(), launch);
                EXPECT_EQ(ignored.status, 0) << "with " << signal_name(signal_number) << " ignored";
                EXPECT_EQ(ignored.err, "Done\n");
                EXPECT_TRUE(read_file(output) == clean.output);
            }
        }
    }
}

TEST_P(Faults, RandomFailuresThroughLibfiu)
{
    if (*fiu_preloads == '\0') {
        GTEST_SKIP() << "libfiu's preload libraries (package fiu-utils) are not installed, or "
                        "the program is linked statically";
    }
    if (under_address_sanitizer) {
        GTEST_SKIP()
            << "libfiu's preloads crash in AddressSanitizer's runtime, before the program runs";
    }
    const Finished clean = run_program(arguments());
    ASSERT_EQ(clean.status, 0);
    const std::string whole = read_file(output);
    // Failure points of the stdio functions and of the POSIX ones that open,
    // read, write, flush and close; libfiu draws anew at every call, so each
    // run fails somewhere else. Not remove(): a run that cannot remove its
    // half output has nothing left to try.
    for (const char* points : {"posix/stdio/oc/*", "posix/stdio/rw/*", "posix/stdio/fflush",
                               "posix/stdio/setvbuf", "posix/io/oc/*", "posix/io/rw/*"}) {
        for (const char* probability : {"0.02", "0.1", "0.3"}) {
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE(std::string(points) + " at " + probability);
                fs::remove(output);
                const Launch fiu = {{{"LD_PRELOAD", fiu_preloads},
                                     {"FIU_ENABLE", std::string("enable_random name=") + points +
                                                        ",probability=" + probability},
                                     {"FIU_CTRL_FIFO", ""},
                                     {"ASAN_OPTIONS", asan_options()}},
                                    {},
                                    {},
                                    {}};
                expect_truthful(run_program_with(arguments(), fiu), whole);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Faults,
    testing::Values(Case{"bin2load", "16", ""}, Case{"bin2load", "32", ""},
                    Case{"bin2load", "64", ""}, Case{"bin2load", "16", "0x1234"},
                    Case{"bin2load", "32", "0xFFFFFF00"}, Case{"bin2load", "64", "0x100"},
                    Case{"load2bin", "16", ""}, Case{"load2bin", "32", "0xFFFFFF00"},
                    Case{"load2bin", "64", "0x100"}, Case{"bin2load", "32", "", "elf"},
                    Case{"bin2load", "16", "0x1234", "ihex"}, Case{"bin2load", "64", "", "srec"}),
    name_of);

// An existing output that might be the input, as far as the program can
// tell, is not emptied: opening it for writing is the one thing not to try.
TEST(Identity, AnOutputWhoseIdentityCannotBeReadIsLeftUntouched)
{
    if (*fault_preload == '\0') {
        GTEST_SKIP() << "the fault preload needs a dynamically linked program on Linux with "
                        "glibc, run natively";
    }
    test_support::TempDir dir;
    const std::string input = dir / "image.bin";
    const std::string output = dir / "image.mem";
    write_file(input, image);
    write_file(output, "an earlier load file");
    const Finished finished = run_program_with({"bin2load", input, output, "32"},
                                               preloaded({{preload::fail_status_of, output}}));
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "Cannot open output file " + output + "\n");
    EXPECT_EQ(read_file(output), "an earlier load file");
    EXPECT_EQ(read_file(input), image);
}

// A loader's dump through the fault preload: the calls of a dump that
// fails nowhere, and what it writes.
class LoaderDump : public testing::Test {
protected:
    void SetUp() override
    {
        if (*fault_preload == '\0' || *test_support::program_path("dump_program") == '\0') {
            GTEST_SKIP() << "the fault preload and the loaders' core are needed, on Linux with "
                            "glibc";
        }
        const Finished clean = run_program_with(
            {"dump_program", dump}, preloaded({{preload::list_calls_in, dir / "calls.list"}}));
        ASSERT_EQ(clean.status, 0) << clean.err;
        whole = read_file(dump);
        std::istringstream lines(read_file(dir / "calls.list"));
        for (std::string call; std::getline(lines, call);) {
            calls.push_back(call);
        }
        fs::remove(dir / "calls.list");
    }

    // Whether the dump is the only file in its folder.
    bool alone() const
    {
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) == 1;
    }

    test_support::TempDir dir;
    const std::string dump = dir / "dump.mem";
    const std::string previous = "the previous dump\n";
    std::string whole;
    std::vector<std::string> calls;
};

// Each call failing in turn over a previous dump: either the whole new
// dump, or status 1 with the message and the previous file as it was; never
// another file left beside it.
TEST_F(LoaderDump, EachCallFailingInTurnKeepsThePreviousFile)
{
    for (const char* call : {"open w", "fwrite w", "fsync w", "fclose w", "rename w"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    }
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        SCOPED_TRACE("call " + std::to_string(n) + ", " + calls[n - 1]);
        write_file(dump, previous);
        const Finished finished = run_program_with(
            {"dump_program", dump}, preloaded({{preload::fail_nth_call, std::to_string(n)}}));
        if (finished.status == 0) {
            EXPECT_TRUE(read_file(dump) == whole);
        } else {
            EXPECT_EQ(finished.status, 1);
            EXPECT_TRUE(finished.err.starts_with(dump + ": cannot write the load file: "))
                << finished.err;
            EXPECT_NE(finished.err.find("Input/output error"), std::string::npos) << finished.err;
            EXPECT_EQ(read_file(dump), previous);
        }
        EXPECT_TRUE(alone()) << "a file was left beside the dump";
    }
}

// A signal that ends the simulation, arriving right after each call of a
// dump in turn: the simulation ends by it, leaving the previous file or the
// whole dump, and nothing beside it.
TEST_F(LoaderDump, EachCallFollowedBySignalLeavesNoNewFile)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (std::size_t n = 1; n <= calls.size(); ++n) {
            SCOPED_TRACE(signal_name(signal_number) + " after call " + std::to_string(n));
            write_file(dump, previous);
            test_support::Started run(
                {"dump_program", dump},
                preloaded({{preload::signal_after_nth_call, std::to_string(n)},
                           {preload::signal_to_raise, std::to_string(signal_number)}}));
            run.wait();
            EXPECT_EQ(run.ending_signal(), signal_number);
            const std::string left = read_file(dump);
            EXPECT_TRUE(left == previous || left == whole);
            EXPECT_TRUE(alone()) << "a file was left beside the dump";
        }
    }
}

// A file-size limit, as batch systems set one, is a write failure like a
// full disk: the write message, status 1 and no output, not a death by
// SIGXFSZ that leaves half a file.
TEST(Limits, FileSizeLimitIsAWriteFailure)
{
    if (emulated()) {
        GTEST_SKIP() << "the limit's signal would reach the emulator";
    }
    test_support::TempDir dir;
    const std::string image = dir / "image.bin";
    const std::string load_file = dir / "image.mem";
    const std::string output = dir / "output";
    const std::uint64_t limit = std::uint64_t{1} << 20;
    write_file(image, test_support::random_bytes(2 * limit, 4));
    ASSERT_EQ(run_program({"bin2load", image, load_file, "32"}).status, 0);
    const std::string sparse = dir / "sparse.mem";
    write_file(sparse, "0   00000001\n100000   00000002\n");  // its second word past the limit
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"bin2load", image, output, "32"},
          std::vector<std::string>{"load2bin", load_file, output, "32"},
          std::vector<std::string>{"load2bin", sparse, output, "32"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const Finished finished = run_program_with(arguments, {{}, {}, limit, {}});
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, "Cannot write output file " + output + "\n");
        EXPECT_FALSE(fs::exists(output));
    }
}

// Interrupted runs: a large sparse image, converted into a regular file, is
// stopped once some output exists. SIGXCPU is what a CPU-time limit sends.
class Interrupt : public testing::TestWithParam<int> {};

TEST_P(Interrupt, EndsByTheSignalAndLeavesNoOutput)
{
    if (emulated()) {
        GTEST_SKIP() << "signals to an emulated program reach the emulator";
    }
    test_support::TempDir dir;
    const std::string input = dir / "image.bin";
    const std::string output = dir / "image.mem";
    write_file(input, "");
    fs::resize_file(input, std::uintmax_t{1} << 32);
    test_support::Started run({"bin2load", input, output, "16"}, {});
    const auto written = [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(output, error);
        return error ? 0 : size;
    };
    for (int waited = 0; waited < 10000 && written() < 65536; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(written(), 65536u) << "no output after ten seconds";
    run.send(GetParam());
    run.wait();
    EXPECT_EQ(run.ending_signal(), GetParam());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(fs::file_size(input), std::uintmax_t{1} << 32);
}

INSTANTIATE_TEST_SUITE_P(Faults, Interrupt, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGXCPU),
                         [](const testing::TestParamInfo<int>& info) {
                             return signal_name(info.param);
                         });

}  // namespace
