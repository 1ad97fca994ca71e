// The plain conversion as a program of its own, so that whole processes can
// be timed against each other. Usage: fprintf_convert IMAGE OUTPUT WIDTH
#include <cstdio>
#include <cstdlib>

#include "reference/reference_converter.hpp"

int main(int argc, char** argv)
{
    const int bits = argc == 4 ? std::atoi(argv[3]) : 0;
    if (bits != 16 && bits != 32 && bits != 64) {
        std::fprintf(stderr, "usage: fprintf_convert IMAGE OUTPUT 16|32|64\n");
        return 1;
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    std::FILE* output = std::fopen(argv[2], "wb");
    if (input == nullptr || output == nullptr) {
        std::fprintf(stderr, "fprintf_convert: cannot open %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    reference::convert_with_fprintf(input, output, static_cast<unsigned>(bits), 0);
    const bool failed = std::ferror(input) != 0 || std::fclose(output) != 0;
    std::fclose(input);
    return failed ? 1 : 0;
}
