#pragma once

// The plain way to write a load file, one std::fprintf per line into a FILE*,
// written from the format's description alone and sharing no code with the
// program: what the tests, the fuzzers and the benchmark check and measure
// the program against.

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace reference {

// The three header lines of every load file that starts at address 0.
inline constexpr std::string_view header = "$INSTANCE u_ddr4qt__u_ddr_sp2ck\n"
                                           "$RADIX    HEX\n"
                                           "$ADDRESS   0    3fffff\n";

// Writes the load file of the whole `input` at `word_width` bits (16, 32 or
// 64) from `start_address` into `output`.
void convert_with_fprintf(std::FILE* input, std::FILE* output, unsigned word_width,
                          std::uint32_t start_address);

}  // namespace reference
