#pragma once

#include <string_view>

#include "loadfile/inputs/text_record.hpp"

namespace bin2load {

// decode_hex for every x86-64: sixteen characters at a time with SSE2, the
// rest by the portable decoder, whose results it gives byte for byte.
DecodedHex decode_hex_sse2(std::string_view text, unsigned char* bytes);

}  // namespace bin2load
