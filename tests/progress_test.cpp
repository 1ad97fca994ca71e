// The progress line of a long run, seen as a person at a terminal sees it:
// standard error is a pseudo-terminal, the input comes slowly through a
// named pipe, and what the terminal shows at the end is worked out from the
// bytes it got. On a terminal the line appears and is wiped before the one
// message; anywhere else nothing but the message is ever written. POSIX
// systems only, with the other tests that need them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process_posix.hpp"
#include "program_under_test.hpp"
#include "test_support.hpp"

namespace {

using test_support::Finished;
using test_support::Launch;

// A run lasts this long: past the second after which the line appears.
constexpr int pieces = 16;
constexpr auto pause = std::chrono::milliseconds(100);

// A pseudo-terminal whose output is collected while a run goes on.
class Terminal {
public:
    Terminal()
    {
        controller_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(controller_);
        unlockpt(controller_);
        name_ = ptsname(controller_);
        // Held open, so that reading does not end before the run opens it.
        device_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
        reader_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t got; (got = read(controller_, buffer, sizeof buffer)) > 0;) {
                std::string piece(buffer, static_cast<std::size_t>(got));
                shown_ += piece;
                seen_ = shown_.size();
            }
        });
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal()
    {
        finish();
        close(controller_);
    }

    const std::string& name() const { return name_; }
    std::size_t bytes_seen() const { return seen_; }

    // Everything the terminal got, once the run has ended.
    const std::string& finish()
    {
        if (device_ >= 0) {
            close(device_);  // the last one open: reading ends
            device_ = -1;
            reader_.join();
        }
        return shown_;
    }

private:
    int controller_ = -1;
    int device_ = -1;
    std::string name_;
    std::thread reader_;
    std::string shown_;
    std::atomic<std::size_t> seen_ = 0;
};

// The lines a terminal shows after `bytes`: a carriage return goes back to
// the start of the line, a line feed down to the next; trailing blanks and
// the empty line the cursor rests on are not shown.
std::string screen(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
        } else {
            std::string& line = lines.back();
            line.resize(std::max(line.size(), column + 1), ' ');
            line[column++] = c;
        }
    }
    std::string shown;
    for (std::string& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    while (shown.size() >= 2 && shown.ends_with("\n\n")) {
        shown.pop_back();
    }
    return shown == "\n" ? "" : shown;
}

class Progress : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // A run that ends early must fail its test, not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
    }

    // Writes `text` into the pipe in pieces, slowly, then closes it.
    std::thread feed_slowly(const std::string& text)
    {
        return std::thread([this, text] {
            const int to = open(pipe.c_str(), O_WRONLY);
            const std::size_t piece = text.size() / pieces + 1;
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t length = std::min(piece, text.size() - at);
                if (write(to, text.data() + at, length) != static_cast<ssize_t>(length)) {
                    break;
                }
                std::this_thread::sleep_for(pause);
            }
            close(to);
        });
    }

    // A slow run with standard error on `terminal`; what the terminal got.
    std::string run_on(Terminal& terminal, const std::vector<std::string>& arguments,
                       const std::string& input, int* status = nullptr)
    {
        std::thread feeder = feed_slowly(input);
        Launch launch;
        launch.standard_error = terminal.name();
        const Finished finished = test_support::run_program_with(arguments, launch);
        feeder.join();
        if (status != nullptr) {
            *status = finished.status;
        }
        return terminal.finish();
    }

    test_support::TempDir dir;
    const std::string pipe = dir / "pipe";
    const std::string output = dir / "output";
    const std::string image = test_support::random_bytes(pieces * 65536, 8);
};

TEST_F(Progress, ShowsOnATerminalAndLeavesTheMessageOnItsOwnLine)
{
    Terminal terminal;
    int status = -1;
    const std::string shown = run_on(terminal, {"bin2load", pipe, output, "16"}, image, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("bin2load: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" read, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s"), std::string::npos) << shown;
    EXPECT_EQ(screen(shown), "Done\n") << shown;
}

TEST_F(Progress, NeverReachesAnythingButATerminal)
{
    std::thread feeder = feed_slowly(image);
    const Finished finished = test_support::run_program({"bin2load", pipe, output, "16"});
    feeder.join();
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, "Done\n");
}

TEST_F(Progress, AFailureEndsWithItsMessageAlone)
{
    // load2bin reads the load file slowly, and its last line is refused.
    std::string load_file;
    for (unsigned address = 0; load_file.size() < image.size(); ++address) {
        char line[32];
        std::snprintf(line, sizeof line, "%X   %04X\n", address, address & 0xFFFF);
        load_file += line;
    }
    const std::size_t lines =
        static_cast<std::size_t>(std::count(load_file.begin(), load_file.end(), '\n'));
    load_file += "not a record\n";
    Terminal terminal;
    int status = -1;
    const std::string shown =
        run_on(terminal, {"load2bin", pipe, output, "16"}, load_file, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(shown.find("load2bin: "), std::string::npos) << shown;
    EXPECT_EQ(screen(shown),
              "Not a record at line " + std::to_string(lines + 1) + " of " + pipe + "\n");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(Progress, ASignalLeavesTheTerminalOnAFreshLine)
{
    if (!test_support::launcher.empty()) {
        GTEST_SKIP() << "signals to an emulated program reach the emulator";
    }
    Terminal terminal;
    std::thread feeder = feed_slowly(image);
    Launch launch;
    launch.standard_error = terminal.name();
    test_support::Started run({"bin2load", pipe, output, "16"}, launch);
    for (int waited = 0; waited < 300 && terminal.bytes_seen() == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.send(SIGINT);
    run.wait();
    feeder.join();
    EXPECT_EQ(run.ending_signal(), SIGINT);
    const std::string& shown = terminal.finish();
    EXPECT_NE(shown.find("bin2load: "), std::string::npos) << shown;
    EXPECT_EQ(screen(shown), "") << shown;
}

}  // namespace
