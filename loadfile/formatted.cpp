/*
 * Formats printf-style arguments into an exactly sized std::string: one vsnprintf pass measures, a
 * second writes.
 */
#include "loadfile/formatted.hpp"

#include <cstdarg>
#include <cstdio>

namespace bin2load {

std::string formatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf consumes arguments, so the writing pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The +1 lets vsnprintf write its terminating null into the string's own terminator slot.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace bin2load
