/*
 * Reads `input` in 64 KiB blocks and prints one line per word: the word address in hex, three
 * spaces, then the value in hex padded to the width's digit count. The header is written only when
 * `start_address` is 0. 16- and 32-bit words are read little-endian; a 64-bit word is printed in
 * file order, as two 32-bit halves.
 */
#include "reference/reference_converter.hpp"

#include <cstddef>

namespace reference {

void convert_with_fprintf(std::FILE* input, std::FILE* output, unsigned word_width,
                          std::uint32_t start_address)
{
    static constexpr std::size_t block_size = 65536;
    static unsigned char block[block_size];
    const unsigned size = word_width / 8;
    std::uint32_t byte_address = start_address;

    if (start_address == 0) {
        std::fwrite(header.data(), 1, header.size(), output);
    }
    for (std::size_t n; (n = std::fread(block, 1, block_size, input)) > 0;) {
        // A read that ends mid-word is padded with zero bytes: 5 bytes at 32 bits become 8, giving
        // two lines.
        while (n % size != 0) {
            block[n++] = 0;
        }
        for (std::size_t o = 0; o < n; o += size) {
            // The word address is the running byte address divided by the word size: byte 0x10 at
            // 32 bits is word 4.
            const unsigned address = (byte_address + static_cast<std::uint32_t>(o)) / size;
            const unsigned char* b = block + o;
            if (word_width == 16) {
                std::fprintf(output, "%X   %.4X%s", address, unsigned(b[0] | b[1] << 8), "\n");
            } else if (word_width == 32) {
                const unsigned value = b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24;
                std::fprintf(output, "%X   %.8X%s", address, value, "\n");
            } else {
                const unsigned high = unsigned(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
                const unsigned low = unsigned(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7];
                std::fprintf(output, "%X   %.8X%.8X%s", address, high, low, "\n");
            }
        }
        byte_address += static_cast<std::uint32_t>(n);
    }
}

}  // namespace reference
