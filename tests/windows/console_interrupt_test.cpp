// Ctrl-C or Ctrl-Break in a console, as a Windows user presses them: runs
// the program on a long conversion in this console, sends the event to every
// process on the console once some output exists (itself ignoring it), and
// checks that the run ends with the status its manual promises (3) and
// leaves no output. Needs a console: under wine, one on a pseudo-terminal
// (see tests/CMakeLists.txt). Where the event cannot be sent at all, as
// wine 8 cannot send Ctrl-Break (GenerateConsoleCtrlEvent fails with error
// 6), it says so and ends with status 77, which the test takes as skipped.
// The handler runs on a thread of its own, beside the run's writes: the run
// is stopped RUNS times (1 by default), so that a race between them shows.
//   console_interrupt_test PROGRAM ctrl-c|ctrl-break [RUNS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The test itself lives on through the events it sends.
BOOL WINAPI ignore_event(DWORD)
{
    return TRUE;
}

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned long long size_of(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == 0) {
        return 0;
    }
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A sparse image of 4 GiB: converting it takes long enough to be stopped.
bool make_large_image(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = 4LL << 30;
    const bool made =
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(file) != 0;
    CloseHandle(file);
    return made;
}

constexpr int passed = 0, failed = 1, cannot_send = 77;

// One run stopped by `event`: passed, failed, or cannot_send.
int interrupted_run(const std::string& program, const std::string& image, const std::string& output,
                    DWORD event)
{
    std::string command = "\"" + program + "\" \"" + image + "\" \"" + output + "\" 16";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
        std::printf("cannot start %s: error %lu\n", program.c_str(), GetLastError());
        return failed;
    }
    for (int waited = 0; waited < 1000 && size_of(output) < 65536; ++waited) {
        Sleep(10);
    }
    const bool sent = GenerateConsoleCtrlEvent(event, 0) != 0;
    const DWORD error = GetLastError();
    if (!sent) {
        TerminateProcess(process.hProcess, 99);
    }
    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (!sent) {
        std::printf("\nskipped: this console cannot send the event "
                    "(GenerateConsoleCtrlEvent failed with error %lu)\n",
                    error);
        DeleteFileA(output.c_str());
        return cannot_send;
    }
    const bool left = exists(output);
    std::printf("\nthe run ended %s with status %lu and its output %s\n",
                ended ? "by itself" : "only when killed", status, left ? "left behind" : "removed");
    return ended && status == 3 && !left ? passed : failed;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string event = argc == 3 || argc == 4 ? argv[2] : "";
    const int runs = argc == 4 ? std::atoi(argv[3]) : 1;
    if ((event != "ctrl-c" && event != "ctrl-break") || runs < 1) {
        std::printf("usage: console_interrupt_test PROGRAM ctrl-c|ctrl-break [RUNS]\n");
        return failed;
    }
    SetConsoleCtrlHandler(ignore_event, TRUE);
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string name =
        std::string(folder) + "bin2load-" + event + "-" + std::to_string(GetCurrentProcessId());
    const std::string image = name + ".bin";
    const std::string output = name + ".mem";
    if (!make_large_image(image)) {
        std::printf("cannot make %s\n", image.c_str());
        return failed;
    }
    int result = passed;
    for (int run = 1; run <= runs && result == passed; ++run) {
        result = interrupted_run(argv[1], image, output,
                                 event == "ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT);
        if (result == failed) {
            std::printf("(run %d of %d)\n", run, runs);
        }
    }
    DeleteFileA(image.c_str());
    return result;
}
