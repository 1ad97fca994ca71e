// The DPI-C functions of load_file_pkg.sv: a memory passed as an open array
// of logic words, read and written element by element through the reading
// and writing core.
#include <svdpi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// Where the testbench called the package, as a context import may ask:
// "tb.sv:12: ", or nothing where the simulator does not tell.
std::string caller()
{
    const char* file = nullptr;
    int line = 0;
    if (svGetCallerInfo(&file, &line) == 0 || file == nullptr) {
        return {};
    }
    return std::string(file) + ":" + std::to_string(line) + ": ";
}

// Tells what a load or a dump ended with, naming the call and its caller.
void tell(const char* call, const bin2load::Report& report)
{
    if (report.error) {
        tell(load_file_fail, caller() + call + ": " + *report.error, true);
    } else if (report.warning) {
        tell(load_file_warn, caller() + call + ": " + *report.warning, false);
    }
}

// The elements of a memory passed as an open array, from its lowest index,
// as vectors of 32-bit parts.
class DpiMemory final : public bin2load::MemoryElements {
public:
    DpiMemory(svOpenArrayHandle memory, unsigned element_bytes)
        : memory_(memory), bytes_(element_bytes), lowest_(svLow(memory, 1)),
          parts_((element_bytes + 3) / 4)
    {
    }

    std::uint64_t depth() const { return static_cast<std::uint64_t>(svSize(memory_, 1)); }
    unsigned element_bytes() const { return bytes_; }

    void store(std::uint64_t index, std::size_t count, const unsigned char* values) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t part = 0; part < parts_.size(); ++part) {
                parts_[part].aval = part_of(values + k * bytes_, part);
                parts_[part].bval = 0;
            }
            svPutLogicArrElem1VecVal(memory_, parts_.data(), element(index + k));
        }
    }

    void store_bytes(std::uint64_t index, const unsigned char* values,
                     const unsigned char* given) override
    {
        svGetLogicArrElem1VecVal(parts_.data(), memory_, element(index));
        for (unsigned byte = 0; byte < bytes_; ++byte) {
            if (given[byte] != 0) {
                const unsigned shift = byte % 4 * 8;
                const std::uint32_t mask = ~(std::uint32_t{0xFF} << shift);
                svLogicVecVal& part = parts_[byte / 4];
                part.aval = (part.aval & mask) | std::uint32_t{values[byte]} << shift;
                part.bval &= mask;
            }
        }
        svPutLogicArrElem1VecVal(memory_, parts_.data(), element(index));
    }

    void fetch(std::uint64_t index, std::size_t count, unsigned char* values,
               unsigned char* unknown) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            svGetLogicArrElem1VecVal(parts_.data(), memory_, element(index + k));
            for (unsigned byte = 0; byte < bytes_; ++byte) {
                const svLogicVecVal& part = parts_[byte / 4];
                const unsigned shift = byte % 4 * 8;
                values[k * bytes_ + byte] = static_cast<unsigned char>(part.aval >> shift);
                unknown[k * bytes_ + byte] = static_cast<unsigned char>(part.bval >> shift);
            }
        }
    }

private:
    // Bits 32 * `part` on of an element's value, from its bytes.
    std::uint32_t part_of(const unsigned char* bytes, std::size_t part) const
    {
        std::uint32_t bits = 0;
        for (unsigned byte = 0; byte < 4 && part * 4 + byte < bytes_; ++byte) {
            bits |= std::uint32_t{bytes[part * 4 + byte]} << (8 * byte);
        }
        return bits;
    }

    int element(std::uint64_t index) const { return lowest_ + static_cast<int>(index); }

    svOpenArrayHandle memory_;
    unsigned bytes_;
    int lowest_;
    std::vector<svLogicVecVal> parts_;
};

// The name of each call, to name it in its messages.
constexpr const char* read_calls[] = {"load_file_read16", "load_file_read32", "load_file_read64"};
constexpr const char* write_calls[] = {"load_file_write16", "load_file_write32",
                                       "load_file_write64"};

std::size_t index_of(WordWidth width)
{
    return width == WordWidth::Bits16 ? 0 : width == WordWidth::Bits32 ? 1 : 2;
}

// A word address, passed as logic [31:0]: four-state simulators keep its x
// and z bits; one wider is cut by the language (and refused by Verilator's
// width check when the design is built).
bin2load::GivenAddress address_of(const svLogicVecVal* address)
{
    return {address->aval, address->bval != 0, false};
}

// Checks the file name and word addresses, telling the first wrong one;
// false then.
bool check_arguments(const char* call, const char* file_name,
                     const std::vector<bin2load::NamedAddress>& addresses, std::string& path)
{
    const bin2load::FileName name =
        bin2load::file_name_from(file_name != nullptr ? file_name : "", false);
    if (auto wrong = bin2load::check_call(name, addresses)) {
        tell(load_file_fail, caller() + call + ": " + *wrong, true);
        return false;
    }
    path = name.path;
    return true;
}

void read(const char* file_name, svOpenArrayHandle memory, WordWidth width,
          const svLogicVecVal* base)
{
    const char* call = read_calls[index_of(width)];
    std::string path;
    if (!check_arguments(call, file_name, {{"base", address_of(base)}}, path)) {
        return;
    }
    DpiMemory elements(memory, bin2load::word_size(width));
    tell(call, bin2load::load_memory(
                   path.c_str(),
                   MemoryShape{elements.element_bytes(), elements.depth(), base->aval}, elements));
}

void write(const char* file_name, svOpenArrayHandle memory, WordWidth width,
           const svLogicVecVal* first, const svLogicVecVal* last, const svLogicVecVal* base)
{
    const char* call = write_calls[index_of(width)];
    std::string path;
    if (!check_arguments(
            call, file_name,
            {{"first", address_of(first)}, {"last", address_of(last)}, {"base", address_of(base)}},
            path)) {
        return;
    }
    DpiMemory elements(memory, bin2load::word_size(width));
    const bin2load::Report report = bin2load::dump_memory(
        path.c_str(), MemoryShape{elements.element_bytes(), elements.depth(), base->aval}, width,
        first->aval, last->aval, elements);
    tell(call, report);
}

}  // namespace

extern "C" {

void load_file_read16(const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* base)
{
    read(file_name, memory, WordWidth::Bits16, base);
}

void load_file_read32(const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* base)
{
    read(file_name, memory, WordWidth::Bits32, base);
}

void load_file_read64(const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* base)
{
    read(file_name, memory, WordWidth::Bits64, base);
}

void load_file_write16(const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* first,
                       const svLogicVecVal* last, const svLogicVecVal* base)
{
    write(file_name, memory, WordWidth::Bits16, first, last, base);
}

void load_file_write32(const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* first,
                       const svLogicVecVal* last, const svLogicVecVal* base)
{
    write(file_name, memory, WordWidth::Bits32, first, last, base);
}

void load_file_write64(const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* first,
                       const svLogicVecVal* last, const svLogicVecVal* base)
{
    write(file_name, memory, WordWidth::Bits64, first, last, base);
}
}
