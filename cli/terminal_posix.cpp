#include <unistd.h>

#include <cstddef>

#include "cli/terminal.hpp"

namespace bin2load {

bool standard_error_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void write_to_standard_error(const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return;  // the line is a courtesy: nothing to report if it cannot go out
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

}  // namespace bin2load
