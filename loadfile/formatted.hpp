#pragma once

#include <string>

namespace bin2load {

// printf's formatting into a string of any length: a message must keep its
// line and reason after a long path.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bin2load
