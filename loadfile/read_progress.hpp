#pragma once

#include <cstdint>

namespace bin2load {

// Told, after every read of the input, how many bytes have been read so
// far. The conversions know nothing of where it goes: the command line
// shows it on a terminal.
using ReadProgress = void (*)(std::uint64_t bytes_read);

}  // namespace bin2load
