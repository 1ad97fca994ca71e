/*
 * Windows bodies of the standard error helpers: a console check through the handle's mode, and one
 * direct WriteFile of the bytes.
 */
#include <windows.h>

#include <cstddef>

#include "cli/terminal.hpp"

namespace bin2load {

bool standard_error_is_terminal()
{
    DWORD mode = 0;
    // GetConsoleMode fails for a file, pipe or device handle, so its success alone marks a
    // console; the mode itself is unused.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void write_to_standard_error(const char* text, std::size_t length)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace bin2load
