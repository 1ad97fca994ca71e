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
#include <vpi_user.h>

#include <algorithm>
#include <cstdint>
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

// The value of a number argument, its low 32 bits.
std::uint32_t number_of(vpiHandle argument)
{
    s_vpi_value value{};
    value.format = vpiIntVal;
    vpi_get_value(argument, &value);
    return static_cast<std::uint32_t>(value.value.integer);
}

// A file name given as a string or in a reg: a reg holds the string's
// characters in its low bytes, with zero bytes before them.
std::string file_name_of(vpiHandle argument)
{
    s_vpi_value value{};
    value.format = vpiStringVal;
    vpi_get_value(argument, &value);
    std::string name = value.value.str != nullptr ? value.value.str : "";
    name.erase(0, name.find_first_not_of('\0'));
    return name;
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

// Checks the arguments when the design is compiled: their count, and that
// the second is a memory of 16-, 32- or 64-bit words.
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
    } else if (!word_width_of(arguments[1])) {
        fail(call, "the second argument must be a memory of 16-, 32- or 64-bit words");
    }
    return 0;
}

PLI_INT32 read_load_file(PLI_BYTE8*)
{
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    const WordWidth width = *word_width_of(arguments[1]);
    VpiMemory memory(arguments[1], width);
    const std::uint32_t base = arguments.size() > 2 ? number_of(arguments[2]) : 0;
    const std::string path = file_name_of(arguments[0]);
    if (auto failure =
            bin2load::load_memory(path.c_str(), MemoryShape{width, base, memory.depth()}, memory)) {
        fail(call, *failure);
    }
    return 0;
}

PLI_INT32 write_load_file(PLI_BYTE8*)
{
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    const WordWidth width = *word_width_of(arguments[1]);
    VpiMemory memory(arguments[1], width);
    const std::uint32_t base = arguments.size() > 4 ? number_of(arguments[4]) : 0;
    const std::string path = file_name_of(arguments[0]);
    const bin2load::DumpReport report =
        bin2load::dump_memory(path.c_str(), MemoryShape{width, base, memory.depth()},
                              number_of(arguments[2]), number_of(arguments[3]), memory);
    if (report.error) {
        fail(call, *report.error);
    } else if (report.warning) {
        show("WARNING", call, *report.warning);
    }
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
