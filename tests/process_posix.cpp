// Starting the program under test on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "process.hpp"
#include "program_under_test.hpp"
#include "test_support.hpp"

namespace test_support {

namespace {

// argv for execvp: the launcher (the emulator, whose last option takes
// argument 0), then the program path, then the arguments after argument 0.
// Natively the program is started directly, argument 0 as given.
std::vector<std::string> command_line(const std::vector<std::string>& arguments)
{
    if (launcher.empty()) {
        return arguments;
    }
    std::vector<std::string> command = launcher;
    command.push_back(arguments.empty() ? "" : arguments.front());
    command.emplace_back(program_path());
    if (!arguments.empty()) {
        command.insert(command.end(), arguments.begin() + 1, arguments.end());
    }
    return command;
}

}  // namespace

Finished run_bin2load(const std::vector<std::string>& arguments,
                      const std::optional<std::string>& input, std::size_t piece)
{
    TempDir streams;
    const std::string out_path = streams / "stdout";
    const std::string err_path = streams / "stderr";
    const std::vector<std::string> command = command_line(arguments);
    const char* program = launcher.empty() ? program_path() : launcher.front().c_str();
    int feed[2];
    if (pipe(feed) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        if (input) {
            dup2(feed[0], STDIN_FILENO);
        } else {
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        }
        close(feed[0]);
        close(feed[1]);
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(program, argv.data());
        _exit(127);
    }
    close(feed[0]);
    // A run that stops early must fail its test, not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (input) {
        for (std::size_t at = 0; at < input->size(); at += piece) {
            const std::size_t length = std::min(piece, input->size() - at);
            if (write(feed[1], input->data() + at, length) != static_cast<ssize_t>(length)) {
                break;
            }
        }
    }
    close(feed[1]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return {status, read_file(out_path), read_file(err_path)};
}

bool can_pipe_input_by_name()
{
    return true;
}

}  // namespace test_support
