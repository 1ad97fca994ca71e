// The VPI module `load_file`: two system tasks that load a memory from a
// load file and dump one into it, through the reading and writing core.
//
//   $load_file_read(file_name, memory [, base]);
//   $load_file_write(file_name, memory, first, last [, base]);
//
// `memory` is an unpacked array of 16-, 32- or 64-bit words; `base` (0 when
// left out) is the load-file word address of its lowest element; `first`
// and `last` are load-file word addresses. Any failure prints one message
// and ends the simulation with a failing status, as $fatal does.
#include <sv_vpi_user.h>  // vpi_user.h, and SystemVerilog's string variables

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/load_core.hpp"

// Icarus Verilog's own, which its $fatal calls so that vvp's exit status is
// not 0; other simulators lack it, and their vpiFinish carries the status.
extern "C" void vpip_set_return_value(int value) __attribute__((weak));

namespace {

using bin2load::MemoryShape;
using bin2load::WordWidth;

constexpr int read_arguments_least = 2;
constexpr int read_arguments_most = 3;
constexpr int write_arguments_least = 4;
constexpr int write_arguments_most = 5;
constexpr int failing_status = 1;

// The arguments of the task being called.
std::vector<vpiHandle> arguments_of(vpiHandle call)
{
    std::vector<vpiHandle> arguments;
    if (vpiHandle iterator = vpi_iterate(vpiArgument, call)) {
        while (vpiHandle argument = vpi_scan(iterator)) {
            arguments.push_back(argument);
        }
    }
    return arguments;
}

// Prints `message` with `severity`, where the task was called from and its name.
void show(const char* severity, vpiHandle call, const std::string& message)
{
    // Each vpi_get_str may reuse the text of the one before.
    const std::string file = vpi_get_str(vpiFile, call);
    const std::string task = vpi_get_str(vpiName, call);
    vpi_printf(const_cast<PLI_BYTE8*>("%s: %s:%d: %s: %s\n"), severity, file.c_str(),
               static_cast<int>(vpi_get(vpiLineNo, call)), task.c_str(), message.c_str());
}

// Shows `message` and ends the simulation with a failing status.
void fail(vpiHandle call, const std::string& message)
{
    show("ERROR", call, message);
    if (vpip_set_return_value != nullptr) {
        vpip_set_return_value(failing_status);
    }
    vpi_control(vpiFinish, failing_status);
}

// Shows what a load or a dump ended with: a failure ends the simulation.
void tell(vpiHandle call, const bin2load::Report& report)
{
    if (report.error) {
        fail(call, *report.error);
    } else if (report.warning) {
        show("WARNING", call, *report.warning);
    }
}

// The bits of a value, 32 in each vector element from the least significant.
struct Bits {
    const s_vpi_vecval* words;
    int size;

    int element_count() const { return (size + 31) / 32; }
    // Element `k`'s mask of the value's own bits.
    std::uint32_t mask(int k) const
    {
        return k == element_count() - 1 && size % 32 != 0 ? (std::uint32_t{1} << size % 32) - 1
                                                          : ~std::uint32_t{0};
    }
    bool unknown() const
    {
        for (int k = 0; k < element_count(); ++k) {
            if ((static_cast<std::uint32_t>(words[k].bval) & mask(k)) != 0) {
                return true;
            }
        }
        return false;
    }
};

Bits bits_of(vpiHandle argument, s_vpi_value& value)
{
    value.format = vpiVectorVal;
    vpi_get_value(argument, &value);
    // A value of no bits (an empty string) has no element to read.
    return {value.value.vector, std::max(0, static_cast<int>(vpi_get(vpiSize, argument)))};
}

// A word address argument, whole: its x and z bits and those above 32 kept.
bin2load::GivenAddress address_of(vpiHandle argument)
{
    s_vpi_value value{};
    const Bits bits = bits_of(argument, value);
    bin2load::GivenAddress address{0, bits.unknown(), false};
    if (bits.size > 0) {
        address.value = static_cast<std::uint32_t>(bits.words[0].aval) & bits.mask(0);
    }
    for (int k = 1; k < bits.element_count(); ++k) {
        address.wider =
            address.wider || (static_cast<std::uint32_t>(bits.words[k].aval) & bits.mask(k)) != 0;
    }
    return address;
}

// What an argument is, where it is not what a call needs: a string, a
// real, a memory, a number; null where it is none of them.
const char* kind_of(vpiHandle argument)
{
    switch (vpi_get(vpiType, argument)) {
    case vpiConstant:
        switch (vpi_get(vpiConstType, argument)) {
        case vpiStringConst:
            return "a string";
        case vpiRealConst:
            return "a real";
        default:
            return "a number";
        }
    case vpiStringVar:
        return "a string";
    case vpiRealVar:
        return "a real";
    case vpiMemory:
    case vpiRegArray:
        return "a memory";
    case vpiIntegerVar:
    case vpiIntVar:
    case vpiLongIntVar:
        return "a number";
    default:
        return nullptr;
    }
}

// A file name given as a string, or in a reg: a reg holds the string's
// characters from its most significant byte on, padded with zero bytes. A
// string is taken as text: Icarus gives a string constant's bits in another
// order.
bin2load::FileName file_name_of(vpiHandle argument)
{
    s_vpi_value value{};
    const char* kind = kind_of(argument);
    if (kind != nullptr && std::strcmp(kind, "a string") == 0) {
        value.format = vpiStringVal;
        vpi_get_value(argument, &value);
        return bin2load::file_name_from(value.value.str != nullptr ? value.value.str : "", false);
    }
    const Bits bits = bits_of(argument, value);
    std::string bytes;
    for (int byte = (bits.size + 7) / 8 - 1; byte >= 0; --byte) {
        bytes.push_back(static_cast<char>(
            static_cast<std::uint32_t>(bits.words[byte / 4].aval) >> (byte % 4 * 8) & 0xFF));
    }
    return bin2load::file_name_from(bytes, bits.unknown());
}

// The width of a memory's words, if it is a memory of 16, 32 or 64 bits.
std::optional<WordWidth> word_width_of(vpiHandle memory)
{
    const int type = vpi_get(vpiType, memory);
    if (type != vpiMemory && type != vpiRegArray) {
        return std::nullopt;
    }
    vpiHandle words = vpi_iterate(vpiMemoryWord, memory);
    vpiHandle word = words != nullptr ? vpi_scan(words) : nullptr;
    if (word == nullptr) {
        return std::nullopt;
    }
    const int bits = vpi_get(vpiSize, word);
    vpi_free_object(words);  // the scan stopped before its end
    for (WordWidth width : bin2load::all_word_widths) {
        if (static_cast<int>(bin2load::width_in_bits(width)) == bits) {
            return width;
        }
    }
    return std::nullopt;
}

// The words of a memory, reached by their index as declared.
class VpiMemory final : public bin2load::MemoryWords {
public:
    VpiMemory(vpiHandle memory, WordWidth width) : memory_(memory), width_(width)
    {
        const auto bound = [&](int which) {
            s_vpi_value value{};
            value.format = vpiIntVal;
            vpi_get_value(vpi_handle(which, memory), &value);
            return value.value.integer;
        };
        lowest_ = std::min(bound(vpiLeftRange), bound(vpiRightRange));
        depth_ = static_cast<std::uint64_t>(vpi_get(vpiSize, memory));
    }

    std::uint64_t depth() const { return depth_; }

    void store(std::uint64_t index, const std::uint64_t* values, std::size_t count) override
    {
        s_vpi_value value{};
        s_vpi_vecval halves[2]{};
        // Up to 32 bits a word is one integer; 64 bits take two halves.
        if (width_ == WordWidth::Bits64) {
            value.format = vpiVectorVal;
            value.value.vector = halves;
        } else {
            value.format = vpiIntVal;
        }
        for (std::size_t k = 0; k < count; ++k) {
            vpiHandle word = word_at(index + k);
            if (width_ == WordWidth::Bits64) {
                halves[0].aval = static_cast<PLI_INT32>(values[k]);
                halves[1].aval = static_cast<PLI_INT32>(values[k] >> 32);
            } else {
                value.value.integer = static_cast<PLI_INT32>(values[k]);
            }
            vpi_put_value(word, &value, nullptr, vpiNoDelay);
            vpi_free_object(word);
        }
    }

    void fetch(std::uint64_t index, std::size_t count, std::uint64_t* values,
               std::uint64_t* unknown_bits) override
    {
        s_vpi_value value{};
        value.format = vpiVectorVal;
        for (std::size_t k = 0; k < count; ++k) {
            vpiHandle word = word_at(index + k);
            vpi_get_value(word, &value);
            const s_vpi_vecval* halves = value.value.vector;
            values[k] = static_cast<std::uint32_t>(halves[0].aval);
            unknown_bits[k] = static_cast<std::uint32_t>(halves[0].bval);
            if (width_ == WordWidth::Bits64) {
                values[k] |= std::uint64_t{static_cast<std::uint32_t>(halves[1].aval)} << 32;
                unknown_bits[k] |= std::uint64_t{static_cast<std::uint32_t>(halves[1].bval)} << 32;
            }
            vpi_free_object(word);
        }
    }

private:
    vpiHandle word_at(std::uint64_t index)
    {
        return vpi_handle_by_index(memory_, lowest_ + static_cast<PLI_INT32>(index));
    }

    vpiHandle memory_;
    WordWidth width_;
    PLI_INT32 lowest_ = 0;
    std::uint64_t depth_ = 0;
};

// The names of the arguments after the memory, in order.
constexpr const char* read_numbers[] = {"base"};
constexpr const char* write_numbers[] = {"first", "last", "base"};

// Checks the arguments when the design is compiled: their count, that the
// first is a file name (a string or a reg), the second a memory of 16-, 32-
// or 64-bit words, and the others numbers; and a file name given as a
// string, whole.
PLI_INT32 check_arguments(PLI_BYTE8* counts)
{
    const bool writing = counts != nullptr;
    const int least = writing ? write_arguments_least : read_arguments_least;
    const int most = writing ? write_arguments_most : read_arguments_most;
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    const int count = static_cast<int>(arguments.size());
    if (count < least || count > most) {
        fail(call, writing ? "takes (file_name, memory, first, last [, base])"
                           : "takes (file_name, memory [, base])");
        return 0;
    }
    const char* file_kind = kind_of(arguments[0]);
    if (file_kind != nullptr && std::strcmp(file_kind, "a string") != 0) {
        fail(call, std::string("the file name must be a string, not ") + file_kind);
        return 0;
    }
    if (vpi_get(vpiType, arguments[0]) == vpiConstant) {
        if (auto wrong = file_name_of(arguments[0]).error) {
            fail(call, *wrong);
            return 0;
        }
    }
    if (!word_width_of(arguments[1])) {
        fail(call, "the second argument must be a memory of 16-, 32- or 64-bit words");
        return 0;
    }
    for (int k = 2; k < count; ++k) {
        const char* name = writing ? write_numbers[k - 2] : read_numbers[k - 2];
        const char* kind = kind_of(arguments[k]);
        if (kind != nullptr && std::strcmp(kind, "a number") != 0) {
            fail(call, std::string(name) + " must be a number, not " + kind);
            return 0;
        }
    }
    return 0;
}

// The call's file name and word addresses, checked; false once it failed.
bool read_arguments(vpiHandle call, const std::vector<vpiHandle>& arguments,
                    const char* const* names, std::string& path,
                    std::vector<std::uint32_t>& addresses)
{
    const bin2load::FileName file_name = file_name_of(arguments[0]);
    std::vector<bin2load::NamedAddress> named;
    for (std::size_t k = 2; k < arguments.size(); ++k) {
        named.push_back({names[k - 2], address_of(arguments[k])});
    }
    if (auto wrong = bin2load::check_call(file_name, named)) {
        fail(call, *wrong);
        return false;
    }
    path = file_name.path;
    for (const bin2load::NamedAddress& address : named) {
        addresses.push_back(address.address.value);
    }
    return true;
}

PLI_INT32 read_load_file(PLI_BYTE8*)
{
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    std::string path;
    std::vector<std::uint32_t> addresses;
    if (!read_arguments(call, arguments, read_numbers, path, addresses)) {
        return 0;
    }
    const WordWidth width = *word_width_of(arguments[1]);
    VpiMemory memory(arguments[1], width);
    const std::uint32_t base = addresses.empty() ? 0 : addresses[0];
    tell(call,
         bin2load::load_memory(path.c_str(), MemoryShape{width, base, memory.depth()}, memory));
    return 0;
}

PLI_INT32 write_load_file(PLI_BYTE8*)
{
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    std::string path;
    std::vector<std::uint32_t> addresses;
    if (!read_arguments(call, arguments, write_numbers, path, addresses)) {
        return 0;
    }
    const WordWidth width = *word_width_of(arguments[1]);
    VpiMemory memory(arguments[1], width);
    const std::uint32_t base = addresses.size() > 2 ? addresses[2] : 0;
    const bin2load::Report report = bin2load::dump_memory(
        path.c_str(), MemoryShape{width, base, memory.depth()}, addresses[0], addresses[1], memory);
    tell(call, report);
    return 0;
}

// Any non-null pointer tells the argument check it checks $load_file_write.
char writing_marker;

void register_tasks()
{
    s_vpi_systf_data read{};
    read.type = vpiSysTask;
    read.tfname = const_cast<PLI_BYTE8*>("$load_file_read");
    read.calltf = read_load_file;
    read.compiletf = check_arguments;
    vpi_register_systf(&read);

    s_vpi_systf_data write{};
    write.type = vpiSysTask;
    write.tfname = const_cast<PLI_BYTE8*>("$load_file_write");
    write.calltf = write_load_file;
    write.compiletf = check_arguments;
    write.user_data = &writing_marker;
    vpi_register_systf(&write);
}

}  // namespace

// What a VPI simulator calls when it loads the module.
extern "C" {
void (*vlog_startup_routines[])() = {register_tasks, nullptr};
}
