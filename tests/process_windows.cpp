// Starting the program under test on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "process.hpp"
#include "program_under_test.hpp"
#include "test_support.hpp"

namespace test_support {

namespace {

std::wstring widened(const std::string& utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// One argument quoted so that the C runtime's splitting of the command line
// gives it back unchanged: backslashes are literal except before a quote.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(2 * backslashes, L'\\');
    result.push_back(L'"');
    return result;
}

constexpr int starts_tried = 3;

HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(widened(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Finished run_program(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input, std::size_t /*piece*/)
{
    if (input) {
        ADD_FAILURE() << "a piped input cannot be named on Windows";
        return {};
    }
    TempDir streams;
    const std::string out_path = streams / "stdout";
    const std::string err_path = streams / "stderr";
    std::wstring command_line;
    for (const std::string& argument : arguments) {
        command_line += (command_line.empty() ? L"" : L" ") + quoted(widened(argument));
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const char* program = program_path(arguments.empty() ? "" : arguments.front());
    // The program's own path is given apart, so that argument 0 stays as the
    // test wrote it. Wine now and then, under load, reports a new process
    // that died while wine was still setting it up as ERROR_INTERNAL_ERROR:
    // none of the program has run then, so it is started again rather than
    // the test failed for wine.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < starts_tried && !started; ++attempt) {
        started = CreateProcessW(widened(program).c_str(), command_line.data(), nullptr, nullptr,
                                 TRUE, 0, nullptr, nullptr, &startup, &process);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) {
            break;
        }
    }
    DWORD exit_code = 0;
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &exit_code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started) {
        return {-1, {}, {}};
    }
    return {static_cast<int>(exit_code), read_file(out_path), read_file(err_path)};
}

bool can_pipe_input_by_name()
{
    return false;
}

}  // namespace test_support
