// Starting the program under test on Linux and other POSIX systems.
#include "process_posix.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "program_under_test.hpp"

namespace test_support {

namespace {

// argv for execvp: the launcher (the emulator, whose last option takes
// argument 0), then the program path, then the arguments after argument 0.
// Natively the program is started directly, argument 0 as given.
std::vector<std::string> command_line(const std::vector<std::string>& arguments)
{
    // Natively, argv is the arguments as given, and run_program's execvp resolves the file itself
    // through program_path of argument 0.
    if (launcher.empty()) {
        return arguments;
    }
    std::vector<std::string> command = launcher;
    // Argument 0 follows the launcher's own words, then the resolved path, then the rest. E.g.
    // launcher {L1, L2} and arguments {"bin2load", "a"} give {L1, L2, "bin2load", path, "a"}.
    command.push_back(arguments.empty() ? "" : arguments.front());
    command.emplace_back(program_path(command.back()));
    if (!arguments.empty()) {
        command.insert(command.end(), arguments.begin() + 1, arguments.end());
    }
    return command;
}

// In the child, after the fork: only what is safe there before exec.
[[noreturn]] void run_program(const std::vector<std::string>& arguments, const Launch& launch,
                              int input, const std::string& out_path, const std::string& err_path)
{
    // The child's standard input becomes the given descriptor. Standard output and error go to
    // files created or truncated afresh for each run, so a run never sees an earlier run's output.
    dup2(input, STDIN_FILENO);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    // With standard_error set (a pseudo-terminal), it is opened with O_NOCTTY so that it does not
    // become the child's controlling terminal.
    const std::string& error_path = launch.standard_error ? *launch.standard_error : err_path;
    dup2(open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644), STDERR_FILENO);
    for (const auto& [name, value] : launch.environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Ignored signals stay ignored across exec, so the program starts with them as nohup or a
    // background job would leave them.
    for (int signal_number : launch.ignored_signals) {
        std::signal(signal_number, SIG_IGN);
    }
    if (launch.file_size_limit) {
        // Soft and hard limits are both set, so the program cannot raise the soft one past the
        // test's value.
        const rlimit limit = {*launch.file_size_limit, *launch.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const std::vector<std::string> command = command_line(arguments);
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string name = arguments.empty() ? "" : arguments.front();
    // execvp returns only if it failed. _exit then ends the child with status 127 without running
    // the test program's exit handlers or flushing stdio buffers copied by the fork.
    execvp(launcher.empty() ? program_path(name) : launcher.front().c_str(), argv.data());
    _exit(127);
}

pid_t start(const std::vector<std::string>& arguments, const Launch& launch, int input,
            const TempDir& streams)
{
    const pid_t child = fork();
    if (child == 0) {
        run_program(arguments, launch, input, streams / "stdout", streams / "stderr");
    }
    // On a failed fork the test fails, and the negative pid keeps the destructor from signalling
    // anything.
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
    }
    return child;
}

Finished finish(pid_t child, const TempDir& streams, int* ending_signal)
{
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (ending_signal != nullptr) {
        *ending_signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    }
    // A run ended by a signal has no exit status and reports -1; ending_signal is 0 when the run
    // exited.
    const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    // The output files are read only after waitpid, when the child can write no more.
    return {status, read_file(streams / "stdout"), read_file(streams / "stderr")};
}

}  // namespace

Started::Started(const std::vector<std::string>& arguments, const Launch& launch)
{
    // The child takes its own copy of /dev/null through dup2, so the parent's is closed once the
    // fork is done.
    const int null_input = open("/dev/null", O_RDONLY);
    child_ = start(arguments, launch, null_input, streams_);
    close(null_input);
}

Started::~Started()
{
    // A run never waited for, e.g. after a failed assertion, is killed and reaped here. wait sets
    // child_ to -1 so that a reaped pid is never signalled.
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
}

void Started::send(int signal_number) const
{
    kill(child_, signal_number);
}

Finished Started::wait()
{
    const Finished finished = finish(child_, streams_, &ending_signal_);
    child_ = -1;
    return finished;
}

Finished run_program_with(const std::vector<std::string>& arguments, const Launch& launch)
{
    return Started(arguments, launch).wait();
}

Finished run_program(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input, std::size_t piece)
{
    // With no input, standard input is the null device, as for a Started run.
    if (!input) {
        return run_program_with(arguments, {});
    }
    TempDir streams;
    int feed[2];
    if (pipe(feed) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    // The child must not hold the pipe's writing end open, or it never ends.
    fcntl(feed[1], F_SETFD, FD_CLOEXEC);
    const pid_t child = start(arguments, {}, feed[0], streams);
    // The parent keeps only the writing end.
    close(feed[0]);
    // A run that stops early must fail its test, not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Input goes in pieces of `piece` bytes; e.g. 10000 bytes at 4093 are written as 4093, 4093
    // and 1814. A short or failed write stops feeding, and the run's status then shows what
    // happened.
    for (std::size_t at = 0; at < input->size(); at += piece) {
        const std::size_t length = std::min(piece, input->size() - at);
        if (write(feed[1], input->data() + at, length) != static_cast<ssize_t>(length)) {
            break;
        }
    }
    // Closing the writing end gives the program end of file once it has read everything.
    close(feed[1]);
    return finish(child, streams, nullptr);
}

bool can_pipe_input_by_name()
{
    // A pipe that is standard input can be opened again as /dev/stdin on these systems.
    return true;
}

}  // namespace test_support
