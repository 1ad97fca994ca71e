#pragma once

// What only POSIX systems can do to the program's process: start it as a
// farm job starts (signals ignored, a file-size limit, variables of its own)
// and signal it while it runs. The fault tests use it; they are built for
// POSIX systems alone.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"
#include "test_support.hpp"

namespace test_support {

// Set in the child just before it runs the program.
struct Launch {
    std::map<std::string, std::string> environment;  // besides the test's own
    std::vector<int> ignored_signals;  // as nohup (SIGHUP) or a background job (SIGINT) leaves them
    std::optional<std::uint64_t> file_size_limit;  // in bytes, as `ulimit -f` sets it
    // Standard error goes there (a pseudo-terminal's name) instead of into
    // the Finished's `err`, which then stays empty.
    std::optional<std::string> standard_error;
};

// A run of the program, started and not yet waited for; standard input is
// the null device.
class Started {
public:
    Started(const std::vector<std::string>& arguments, const Launch& launch);
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started();

    void send(int signal_number) const;
    // Waits for the run to end.
    Finished wait();
    // The signal that ended the run, once waited for; 0 when it exited.
    int ending_signal() const { return ending_signal_; }

private:
    TempDir streams_;
    pid_t child_ = -1;
    int ending_signal_ = 0;
};

// The same as run_program, started with `launch`.
Finished run_program_with(const std::vector<std::string>& arguments, const Launch& launch);

}  // namespace test_support
