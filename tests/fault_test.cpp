// Fails the program's I/O calls on purpose and checks that every run still
// tells the truth: either "Done" with the whole load file, or status 1 with
// the message of what failed and no output file left; never a signal, never
// a changed input. Also interrupts a long run and checks it leaves nothing.
// The preloads need Linux with glibc, run natively; elsewhere these cases are
// skipped by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

#include "process.hpp"
#include "program_under_test.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Finished;
using test_support::read_file;
using test_support::run_bin2load;
using test_support::write_file;

#ifndef _WIN32
// Sets environment variables for the runs started while it lives. Only the
// program started sees them: the preload takes effect at its exec.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& variables)
    {
        for (const auto& [name, value] : variables) {
            names_.push_back(name);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment()
    {
        for (const std::string& name : names_) {
            unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::string> names_;
};
#endif

// Several blocks and a partial last word at every width.
const std::string image = test_support::random_bytes(3 * 65536 + 5, 11);

struct Case {
    const char* width;
    const char* start_address;  // empty: none
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << "width " << c.width << " start address '" << c.start_address << "'";
}

std::string name_of(const testing::TestParamInfo<Case>& info)
{
    return std::string("width_") + info.param.width +
           (*info.param.start_address != '\0' ? "_from_" + std::string(info.param.start_address)
                                              : "");
}

class FailedCall : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
#ifndef FAULT_PRELOAD
        GTEST_SKIP() << "the fault preload needs Linux with glibc, run natively";
#else
        write_file(input, image);
#endif
    }

    std::vector<std::string> arguments() const
    {
        std::vector<std::string> arguments = {"bin2load", input, output, GetParam().width};
        if (*GetParam().start_address != '\0') {
            arguments.emplace_back(GetParam().start_address);
        }
        return arguments;
    }

    // Checks one run's ending against the clean run's load file.
    void expect_truthful(const Finished& finished, const std::string& load_file)
    {
        ASSERT_NE(finished.status, -1) << "the program died of a signal";
        EXPECT_EQ(read_file(input), image) << "the input changed";
        if (finished.status == 0) {
            // Not EXPECT_EQ: its line diff of two load files this size needs gigabytes.
            const std::string written = read_file(output);
            EXPECT_TRUE(written == load_file)
                << "Done, but the load file differs: " << written.size() << " bytes of "
                << load_file.size() << ", the first difference at byte "
                << std::distance(written.begin(), std::mismatch(written.begin(), written.end(),
                                                                load_file.begin(), load_file.end())
                                                      .first);
        } else {
            EXPECT_EQ(finished.status, 1);
            EXPECT_FALSE(fs::exists(output)) << "a failed run left its output";
        }
    }

    test_support::TempDir dir;
    const std::string input = dir / "image.bin";
    const std::string output = dir / "image.mem";
};

#if defined(FAULT_PRELOAD) || defined(FIU_PRELOADS)
// Under AddressSanitizer a preload comes before its runtime, which it would
// otherwise refuse; the sanitizer's other options stay as they are.
std::string asan_options()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    return (options != nullptr ? std::string(options) + ":" : "") + "verify_asan_link_order=0";
}
#endif

#ifdef FAULT_PRELOAD
const std::map<std::string, std::string> preloaded = {{"LD_PRELOAD", FAULT_PRELOAD},
                                                      {"ASAN_OPTIONS", asan_options()}};
#endif

#ifdef FAULT_PRELOAD
// What a run must say when the call named in the clean run's list fails:
// "fopen r", "fread r", "fwrite w", "fclose w", ...
std::string expected_message(const std::string& call, const std::string& input,
                             const std::string& output)
{
    if (call == "fopen r") {
        return "Cannot open input file " + input + "\n";
    }
    if (call == "fopen w") {
        return "Cannot open output file " + output + "\n";
    }
    if (call.ends_with(" r")) {
        return call == "fclose r" ? "Done\n" : "I/O error\n";  // nothing is lost closing the input
    }
    return "Cannot write output file " + output + "\n";
}
#endif

TEST_P(FailedCall, EachCallInTurn)
{
#ifdef FAULT_PRELOAD
    std::string calls;
    std::string load_file;
    {
        Environment listing(preloaded);
        Environment list_in({{"LIST_CALLS_IN", dir / "calls"}});
        const Finished clean = run_bin2load(arguments());
        ASSERT_EQ(clean.status, 0);
        load_file = read_file(output);
        calls = read_file(dir / "calls");
    }
    std::istringstream lines(calls);
    int number = 0;
    for (std::string call; std::getline(lines, call);) {
        ++number;
        SCOPED_TRACE("call " + std::to_string(number) + ", " + call);
        fs::remove(output);
        Environment failing(preloaded);
        Environment nth({{"FAIL_NTH_CALL", std::to_string(number)}});
        const Finished finished = run_bin2load(arguments());
        expect_truthful(finished, load_file);
        EXPECT_EQ(finished.err, expected_message(call, input, output));
        EXPECT_EQ(finished.status, finished.err == "Done\n" ? 0 : 1);
    }
    EXPECT_GE(number, 8) << "the preload saw too few calls:\n" << calls;
#endif
}

TEST_P(FailedCall, RandomFailuresThroughLibfiu)
{
#if !defined(FIU_PRELOADS)
    GTEST_SKIP() << "libfiu's preload libraries (package fiu-utils) are not installed";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "libfiu's preloads crash in AddressSanitizer's runtime, before the program runs";
#else
    const Finished clean = run_bin2load(arguments());
    ASSERT_EQ(clean.status, 0);
    const std::string load_file = read_file(output);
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
                Environment fiu({{"LD_PRELOAD", FIU_PRELOADS},
                                 {"FIU_ENABLE", std::string("enable_random name=") + points +
                                                    ",probability=" + probability},
                                 {"FIU_CTRL_FIFO", ""},
                                 {"ASAN_OPTIONS", asan_options()}});
                expect_truthful(run_bin2load(arguments()), load_file);
            }
        }
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedCall,
                         testing::Values(Case{"16", ""}, Case{"32", ""}, Case{"64", ""},
                                         Case{"16", "0x1234"}, Case{"32", "0xFFFFFF00"},
                                         Case{"64", "0x100"}),
                         name_of);

// Interrupted runs: a large sparse image, converted into a regular file, is
// stopped once some output exists.
class Interrupt : public testing::TestWithParam<int> {};

TEST_P(Interrupt, EndsByTheSignalAndLeavesNoOutput)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no kill";
#else
    if (!test_support::launcher.empty()) {
        GTEST_SKIP() << "signals to an emulated program reach the emulator";
    }
    test_support::TempDir dir;
    const std::string input = dir / "image.bin";
    const std::string output = dir / "image.mem";
    write_file(input, "");
    fs::resize_file(input, std::uintmax_t{1} << 32);
    const pid_t child = fork();
    if (child == 0) {
        execl(test_support::program_path(), "bin2load", input.c_str(), output.c_str(), "16",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    const auto written = [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(output, error);
        return error ? 0 : size;
    };
    for (int waited = 0; waited < 10000 && written() < 65536; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(written(), 65536u) << "no output after ten seconds";
    kill(child, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(fs::file_size(input), std::uintmax_t{1} << 32);
#endif
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Faults, Interrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });
#else
INSTANTIATE_TEST_SUITE_P(Faults, Interrupt, testing::Values(2, 15, 1));
#endif

}  // namespace
