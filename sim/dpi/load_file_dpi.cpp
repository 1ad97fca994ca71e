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
#include "sim/vector_parts.hpp"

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
          parts_(bin2load::parts_of_element(element_bytes))
    {
    }

    std::uint64_t depth() const { return static_cast<std::uint64_t>(svSize(memory_, 1)); }
    unsigned element_bytes() const { return bytes_; }

    void store(std::uint64_t index, std::size_t count, const unsigned char* values) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            bin2load::parts_from_bytes(values + k * bytes_, bytes_, parts_.data());
            svPutLogicArrElem1VecVal(memory_, parts_.data(), element(index + k));
        }
    }

    void store_bytes(std::uint64_t index, const unsigned char* values,
                     const unsigned char* given) override
    {
        svGetLogicArrElem1VecVal(parts_.data(), memory_, element(index));
        bin2load::put_given_bytes(values, given, bytes_, parts_.data());
        svPutLogicArrElem1VecVal(memory_, parts_.data(), element(index));
    }

    void fetch(std::uint64_t index, std::size_t count, unsigned char* values,
               unsigned char* unknown) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            svGetLogicArrElem1VecVal(parts_.data(), memory_, element(index + k));
            bin2load::bytes_from_parts(parts_.data(), bytes_, values + k * bytes_,
                                       unknown + k * bytes_);
        }
    }

private:
    int element(std::uint64_t index) const { return lowest_ + static_cast<int>(index); }

    svOpenArrayHandle memory_;
    unsigned bytes_;
    int lowest_;
    std::vector<svLogicVecVal> parts_;
};

// A word address, passed as logic [31:0]: four-state simulators keep its x
// and z bits; one wider is cut by the language (and refused by Verilator's
// width check when the design is built).
bin2load::GivenAddress address_of(const svLogicVecVal* address)
{
    return {address->aval, address->bval != 0, false};
}

// A count, lane or lanes, passed as logic [31:0]: a negative number given
// arrives cut to 32 bits, and no memory has 2^31 lanes, so the top bit set
// is a sign.
bin2load::GivenAddress count_of(const svLogicVecVal* count)
{
    bin2load::GivenAddress given = address_of(count);
    given.negative = !given.unknown && given.value >> 31 != 0;
    return given;
}

// The element widths the package has functions for.
constexpr int package_widths[] = {8, 16, 32, 64, 128, 256, 512};

// What is wrong with passing `memory` to a function for elements of `bits`,
// if anything. A simulator may pass any open array of logic words, whatever
// its element width: the width the function assumes must be the memory's,
// or its elements would be read and written past their end.
std::optional<std::string> check_element_width(const std::string& call, svOpenArrayHandle memory,
                                               int bits)
{
    const int memory_bits = svSize(memory, 0);  // dimension 0: an element's packed bits
    if (memory_bits == bits) {
        return std::nullopt;
    }
    std::string wrong = "the memory's elements are " + std::to_string(memory_bits) +
                        " bits wide, not " + std::to_string(bits) + ": ";
    for (int width : package_widths) {
        if (width == memory_bits) {
            std::string right = call;
            right.replace(right.size() - std::to_string(bits).size(), std::string::npos,
                          std::to_string(width));
            return wrong.append("call ").append(right);
        }
    }
    return wrong + "the functions take elements of 8, 16, 32, 64, 128, 256 or 512 bits";
}

// Checks the file name, numbers and memory, telling the first wrong one;
// false then. Nothing is opened before.
bool check_arguments(const std::string& call, const char* file_name,
                     const std::vector<bin2load::NamedAddress>& numbers, svOpenArrayHandle memory,
                     unsigned bits, std::string& path)
{
    const bin2load::FileName name =
        bin2load::file_name_from(file_name != nullptr ? file_name : "", false);
    std::optional<std::string> wrong = bin2load::check_call(name, numbers);
    if (!wrong) {
        wrong = check_element_width(call, memory, static_cast<int>(bits));
    }
    if (wrong) {
        tell(load_file_fail, caller() + call + ": " + *wrong, true);
        return false;
    }
    path = name.path;
    return true;
}

void read(const char* file_name, svOpenArrayHandle memory, unsigned bits, const svLogicVecVal* base)
{
    const std::string call = "load_file_read" + std::to_string(bits);
    std::string path;
    if (!check_arguments(call, file_name, {{"base", address_of(base)}}, memory, bits, path)) {
        return;
    }
    DpiMemory elements(memory, bits / 8);
    tell(call.c_str(),
         bin2load::load_memory(path.c_str(),
                               MemoryShape{elements.element_bytes(), elements.depth(), base->aval},
                               elements));
}

void read_part(const char* file_name, svOpenArrayHandle memory, unsigned bits,
               const svLogicVecVal* base, const svLogicVecVal* lane, const svLogicVecVal* lanes)
{
    const std::string call = "load_file_read_part" + std::to_string(bits);
    std::string path;
    if (!check_arguments(
            call, file_name,
            {{"base", address_of(base)}, {"lane", count_of(lane)}, {"lanes", count_of(lanes)}},
            memory, bits, path)) {
        return;
    }
    DpiMemory elements(memory, bits / 8);
    tell(call.c_str(),
         bin2load::load_memory_part(path.c_str(),
                                    MemoryShape{elements.element_bytes(), elements.depth(),
                                                base->aval, lane->aval, lanes->aval},
                                    elements));
}

void write(const char* file_name, svOpenArrayHandle memory, unsigned bits,
           const svLogicVecVal* first, const svLogicVecVal* last, const svLogicVecVal* base,
           const svLogicVecVal* width)
{
    const std::string call = "load_file_write" + std::to_string(bits);
    std::string path;
    std::vector<bin2load::NamedAddress> numbers = {
        {"first", address_of(first)}, {"last", address_of(last)}, {"base", address_of(base)}};
    if (width != nullptr) {
        numbers.push_back({"width", address_of(width)});
    }
    if (!check_arguments(call, file_name, numbers, memory, bits, path)) {
        return;
    }
    const std::uint32_t width_bits = width != nullptr ? width->aval : bits;
    std::optional<WordWidth> file_width;
    for (WordWidth candidate : bin2load::all_word_widths) {
        if (bin2load::width_in_bits(candidate) == width_bits) {
            file_width = candidate;
        }
    }
    if (!file_width) {
        tell(load_file_fail,
             caller() + call + ": width must be 16, 32 or 64, not " + std::to_string(width_bits),
             true);
        return;
    }
    DpiMemory elements(memory, bits / 8);
    tell(call.c_str(),
         bin2load::dump_memory(path.c_str(),
                               MemoryShape{elements.element_bytes(), elements.depth(), base->aval},
                               *file_width, first->aval, last->aval, elements));
}

}  // namespace

// The functions of load_file_pkg.sv, a set for each width of elements the
// package takes: 16, 32 and 64 bits dump at their own width, the others at
// the width given.
#define BIN2LOAD_DPI_READS(bits)                                                                   \
    extern "C" void load_file_read##bits(const char* file_name, svOpenArrayHandle memory,          \
                                         const svLogicVecVal* base)                                \
    {                                                                                              \
        read(file_name, memory, bits, base);                                                       \
    }                                                                                              \
    extern "C" void load_file_read_part##bits(                                                     \
        const char* file_name, svOpenArrayHandle memory, const svLogicVecVal* base,                \
        const svLogicVecVal* lane, const svLogicVecVal* lanes)                                     \
    {                                                                                              \
        read_part(file_name, memory, bits, base, lane, lanes);                                     \
    }

#define BIN2LOAD_DPI_WRITE_AT_OWN_WIDTH(bits)                                                      \
    extern "C" void load_file_write##bits(const char* file_name, svOpenArrayHandle memory,         \
                                          const svLogicVecVal* first, const svLogicVecVal* last,   \
                                          const svLogicVecVal* base)                               \
    {                                                                                              \
        write(file_name, memory, bits, first, last, base, nullptr);                                \
    }

#define BIN2LOAD_DPI_WRITE_AT_WIDTH(bits)                                                          \
    extern "C" void load_file_write##bits(const char* file_name, svOpenArrayHandle memory,         \
                                          const svLogicVecVal* first, const svLogicVecVal* last,   \
                                          const svLogicVecVal* base, const svLogicVecVal* width)   \
    {                                                                                              \
        write(file_name, memory, bits, first, last, base, width);                                  \
    }

// The byte order of the Intel HEX and S-record files loaded after it.
extern "C" void load_file_byte_order(const char* order)
{
    if (auto wrong = bin2load::set_text_firmware_byte_order(order != nullptr ? order : "")) {
        tell(load_file_fail, caller() + "load_file_byte_order: " + *wrong, true);
    }
}

BIN2LOAD_DPI_READS(8)
BIN2LOAD_DPI_READS(16)
BIN2LOAD_DPI_READS(32)
BIN2LOAD_DPI_READS(64)
BIN2LOAD_DPI_READS(128)
BIN2LOAD_DPI_READS(256)
BIN2LOAD_DPI_READS(512)
BIN2LOAD_DPI_WRITE_AT_WIDTH(8)
BIN2LOAD_DPI_WRITE_AT_OWN_WIDTH(16)
BIN2LOAD_DPI_WRITE_AT_OWN_WIDTH(32)
BIN2LOAD_DPI_WRITE_AT_OWN_WIDTH(64)
BIN2LOAD_DPI_WRITE_AT_WIDTH(128)
BIN2LOAD_DPI_WRITE_AT_WIDTH(256)
BIN2LOAD_DPI_WRITE_AT_WIDTH(512)
