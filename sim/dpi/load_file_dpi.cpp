// The DPI-C functions of load_file_pkg.sv: a memory passed as an open array
// of logic words, read and written element by element through the reading
// and writing core.
#include <svdpi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/load_core.hpp"

// Exported by load_file_pkg.sv.
extern "C" void load_file_fail(const char* message);
extern "C" void load_file_warn(const char* message);

namespace {

using bin2load::MemoryShape;
using bin2load::WordWidth;

// The package's scope, where its exports are: by the standard its name;
// Verilator puts it under TOP.
constexpr const char* package_scopes[] = {"load_file_pkg", "TOP.load_file_pkg"};

// Calls `report` of the package with `message`, in the package's scope. A
// simulator that shows the package by no name known here gets the message
// on standard error and, for a failure, the process's end.
void tell(void (*report)(const char*), const std::string& message, bool fatal)
{
    for (const char* name : package_scopes) {
        if (svScope scope = svGetScopeFromName(name)) {
            svSetScope(scope);
            report(message.c_str());
            return;
        }
    }
    std::fprintf(stderr, "%s: %s\n", fatal ? "Error" : "Warning", message.c_str());
    if (fatal) {
        std::exit(EXIT_FAILURE);
    }
}

// The words of a memory passed as an open array, from its lowest index.
class DpiMemory final : public bin2load::MemoryWords {
public:
    DpiMemory(svOpenArrayHandle memory, WordWidth width)
        : memory_(memory), width_(width), lowest_(svLow(memory, 1))
    {
    }

    std::uint64_t depth() const { return static_cast<std::uint64_t>(svSize(memory_, 1)); }

    void store(std::uint64_t index, const std::uint64_t* values, std::size_t count) override
    {
        svLogicVecVal halves[2]{};
        for (std::size_t k = 0; k < count; ++k) {
            halves[0].aval = static_cast<std::uint32_t>(values[k]);
            halves[1].aval = static_cast<std::uint32_t>(values[k] >> 32);
            svPutLogicArrElem1VecVal(memory_, halves, element(index + k));
        }
    }

    void fetch(std::uint64_t index, std::size_t count, std::uint64_t* values,
               std::uint64_t* unknown_bits) override
    {
        svLogicVecVal halves[2]{};
        for (std::size_t k = 0; k < count; ++k) {
            svGetLogicArrElem1VecVal(halves, memory_, element(index + k));
            values[k] = halves[0].aval;
            unknown_bits[k] = halves[0].bval;
            if (width_ == WordWidth::Bits64) {
                values[k] |= std::uint64_t{halves[1].aval} << 32;
                unknown_bits[k] |= std::uint64_t{halves[1].bval} << 32;
            }
        }
    }

private:
    int element(std::uint64_t index) const { return lowest_ + static_cast<int>(index); }

    svOpenArrayHandle memory_;
    WordWidth width_;
    int lowest_;
};

void read(const char* file_name, svOpenArrayHandle memory, WordWidth width, std::uint32_t base)
{
    DpiMemory words(memory, width);
    if (auto failure =
            bin2load::load_memory(file_name, MemoryShape{width, base, words.depth()}, words)) {
        tell(load_file_fail, *failure, true);
    }
}

void write(const char* file_name, svOpenArrayHandle memory, WordWidth width, std::uint32_t first,
           std::uint32_t last, std::uint32_t base)
{
    DpiMemory words(memory, width);
    const bin2load::DumpReport report = bin2load::dump_memory(
        file_name, MemoryShape{width, base, words.depth()}, first, last, words);
    if (report.error) {
        tell(load_file_fail, *report.error, true);
    } else if (report.warning) {
        tell(load_file_warn, *report.warning, false);
    }
}

}  // namespace

extern "C" {

void load_file_read16(const char* file_name, svOpenArrayHandle memory, unsigned base)
{
    read(file_name, memory, WordWidth::Bits16, base);
}

void load_file_read32(const char* file_name, svOpenArrayHandle memory, unsigned base)
{
    read(file_name, memory, WordWidth::Bits32, base);
}

void load_file_read64(const char* file_name, svOpenArrayHandle memory, unsigned base)
{
    read(file_name, memory, WordWidth::Bits64, base);
}

void load_file_write16(const char* file_name, svOpenArrayHandle memory, unsigned first,
                       unsigned last, unsigned base)
{
    write(file_name, memory, WordWidth::Bits16, first, last, base);
}

void load_file_write32(const char* file_name, svOpenArrayHandle memory, unsigned first,
                       unsigned last, unsigned base)
{
    write(file_name, memory, WordWidth::Bits32, first, last, base);
}

void load_file_write64(const char* file_name, svOpenArrayHandle memory, unsigned first,
                       unsigned last, unsigned base)
{
    write(file_name, memory, WordWidth::Bits64, first, last, base);
}
}
