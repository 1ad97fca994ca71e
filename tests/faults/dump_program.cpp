// Dumps a memory through the loaders' core as a simulator's loader does, for
// the fault tests to fail its calls: `dump_program FILE` writes the 60,000
// words of a known 32-bit memory into FILE; a failure's message goes to
// standard error, with status 1.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/load_core.hpp"
#include "test_memory.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: dump_program FILE\n", stderr);
        return 2;
    }
    constexpr std::uint32_t depth = 60000;
    constexpr bin2load::WordWidth width = bin2load::WordWidth::Bits32;
    test_support::TestMemory memory(depth, width);
    for (std::uint32_t k = 0; k < depth; ++k) {
        memory.set(k, k * std::uint64_t{0x9E3779B1} & 0xFFFFFFFF);
    }
    const bin2load::Report report = bin2load::dump_memory(
        argv[1], test_support::shape_of(width, 0, depth), width, 0, depth - 1, memory);
    if (report.error) {
        std::fprintf(stderr, "%s\n", report.error->c_str());
        return 1;
    }
    return 0;
}
