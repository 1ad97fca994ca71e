// What a conversion costs without formatting: reads the image in blocks as
// the converter does and writes as many bytes as its load file holds, from a
// buffer filled once, in the chunks the converter writes. Usage:
//   io_floor IMAGE OUTPUT LOAD_FILE_BYTES
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "loadfile/image_converter.hpp"
#include "loadfile/output_buffer.hpp"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: io_floor IMAGE OUTPUT LOAD_FILE_BYTES\n");
        return 1;
    }
    constexpr std::size_t chunk = bin2load::OutputBuffer::capacity;
    std::FILE* input = std::fopen(argv[1], "rb");
    std::FILE* output = std::fopen(argv[2], "wb");
    if (input == nullptr || output == nullptr || std::fseek(input, 0, SEEK_END) != 0) {
        std::fprintf(stderr, "io_floor: cannot open %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    const long image_size = std::ftell(input);
    std::rewind(input);
    std::setvbuf(input, nullptr, _IONBF, 0);
    std::setvbuf(output, nullptr, _IONBF, 0);
    const double text_per_byte = std::strtod(argv[3], nullptr) / static_cast<double>(image_size);

    static unsigned char block[bin2load::block_size];
    const std::vector<char> text(chunk, 'A');
    double pending = 0;  // text the blocks read so far would have made, not yet written
    bool failed = false;
    for (std::size_t got; (got = std::fread(block, 1, bin2load::block_size, input)) > 0;) {
        pending += static_cast<double>(got) * text_per_byte;
        for (; pending >= chunk; pending -= chunk) {
            failed |= std::fwrite(text.data(), 1, chunk, output) != chunk;
        }
    }
    const auto rest = static_cast<std::size_t>(pending + 0.5);
    failed |= std::fwrite(text.data(), 1, rest, output) != rest;
    failed |= std::ferror(input) != 0;
    failed |= std::fclose(output) != 0;
    std::fclose(input);
    return failed ? 1 : 0;
}
