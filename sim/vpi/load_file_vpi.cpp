// The VPI module `load_file`: system tasks that load a memory from a load
// file or firmware (ELF, Intel HEX, S-records) and dump one into a load
// file, through the reading and writing core.
//
//   $load_file_read(file_name, memory [, base]);
//   $load_file_read_part(file_name, memory, base [, lane, lanes]);
//   $load_file_write(file_name, memory, first, last [, base [, width]]);
//   $load_file_byte_order(order);
//
// `memory` is an unpacked array of elements of any whole number of bytes
// (sim/memory_shape.hpp says which bytes each takes); `base` (0 when left
// out) is the load-file word address of its lowest element (for firmware,
// its byte address); `first` and
// `last` are word addresses of the dump's width, which is the memory's
// where that is 16, 32 or 64. Any failure prints one message and ends the
// simulation with a failing status, as $fatal does.
#include <sv_vpi_user.h>  // vpi_user.h, and SystemVerilog's string variables

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/load_core.hpp"
#include "sim/vector_parts.hpp"

// Icarus Verilog's own, which its $fatal calls so that vvp's exit status is
// not 0; other simulators lack it, and their vpiFinish carries the status.
extern "C" void vpip_set_return_value(int value) __attribute__((weak));

namespace {

using bin2load::MemoryShape;
using bin2load::WordWidth;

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
    // A signed number's top bit is its sign: -1 is not FFFFFFFF, and the
    // ones above bit 31 of one from -2^31 on are its sign too.
    const int top = bits.size - 1;
    address.negative = bits.size > 0 && !address.unknown && vpi_get(vpiSigned, argument) == 1 &&
                       (static_cast<std::uint32_t>(bits.words[top / 32].aval) >> top % 32 & 1) != 0;
    const std::uint32_t sign_extension =
        address.negative && (address.value >> 31) != 0 ? ~std::uint32_t{0} : 0;
    for (int k = 1; k < bits.element_count(); ++k) {
        address.wider =
            address.wider ||
            ((static_cast<std::uint32_t>(bits.words[k].aval) ^ sign_extension) & bits.mask(k)) != 0;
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

// The character an escape stands for, read from `source` after its
// backslash: octal digits, hex digits after x, or a letter.
int escaped_character(std::FILE* source)
{
    int c = std::fgetc(source);
    const bool octal = c >= '0' && c <= '7';
    if (!octal && c != 'x') {
        return c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    if (!octal) {
        c = std::fgetc(source);
    }
    int value = 0;
    for (int digits = 0; digits < (octal ? 3 : 2); ++digits) {
        if (octal ? c < '0' || c > '7' : std::isxdigit(c) == 0) {
            break;
        }
        value = value * (octal ? 8 : 16) +
                (std::isdigit(c) != 0 ? c - '0' : std::tolower(c) - 'a' + 10);
        c = std::fgetc(source);
    }
    std::ungetc(c, source);
    return value;
}

// The text of the string literals in `source` (Verilog's escapes decoded)
// from a call's line on: the whole line, which may hold other statements
// before the call, and the lines after it up to the first semicolon
// outside a literal, which ends a call spread over lines.
std::vector<std::string> literals_of_call(std::FILE* source)
{
    std::vector<std::string> literals;
    std::string literal;
    bool inside = false;
    bool past_first_line = false;
    int c = 0;
    while ((c = std::fgetc(source)) != EOF && (inside || c != ';' || !past_first_line)) {
        if (!inside) {
            inside = c == '"';
            past_first_line = past_first_line || c == '\n';
            continue;
        }
        if (c == '"' || c == '\n') {
            past_first_line = past_first_line || c == '\n';
            literals.push_back(literal);
            literal.clear();
            inside = false;
            continue;
        }
        if (c == '\\' && (c = escaped_character(source)) == EOF) {
            break;
        }
        literal.push_back(static_cast<char>(c));
    }
    return literals;
}

// Icarus keeps a string constant only up to its first NUL, so that the task
// is handed "victim" for "victim\000.mem" and would write over another
// file. The call's own source still has the literal whole: a name that a
// literal of the call continues past a NUL is refused, as a reg holding
// the same characters is. Where the source cannot be read, nothing is known.
std::optional<std::string> cut_at_nul(vpiHandle call, const std::string& name)
{
    const char* file = vpi_get_str(vpiFile, call);
    std::FILE* source = file != nullptr ? std::fopen(file, "rb") : nullptr;
    if (source == nullptr) {
        return std::nullopt;
    }
    for (int line = 1; line < vpi_get(vpiLineNo, call);) {
        const int c = std::fgetc(source);
        if (c == EOF) {
            break;
        }
        line += c == '\n' ? 1 : 0;
    }
    const std::vector<std::string> literals = literals_of_call(source);
    std::fclose(source);
    for (const std::string& literal : literals) {
        const std::size_t nul = literal.find('\0');
        if (nul != std::string::npos && literal.compare(0, nul, name) == 0 &&
            literal.find_first_not_of('\0', nul) != std::string::npos) {
            return bin2load::file_name_from(literal, false).error;
        }
    }
    return std::nullopt;
}

// A file name given as a string, or in a reg: a reg holds the string's
// characters from its most significant byte on, padded with zero bytes. A
// string is taken as text: Icarus gives a string constant's bits in another
// order.
bin2load::FileName file_name_of(vpiHandle call, vpiHandle argument)
{
    s_vpi_value value{};
    const char* kind = kind_of(argument);
    if (kind != nullptr && std::strcmp(kind, "a string") == 0) {
        value.format = vpiStringVal;
        vpi_get_value(argument, &value);
        bin2load::FileName name =
            bin2load::file_name_from(value.value.str != nullptr ? value.value.str : "", false);
        if (!name.error && vpi_get(vpiType, argument) == vpiConstant) {
            name.error = cut_at_nul(call, name.path);
        }
        return name;
    }
    const Bits bits = bits_of(argument, value);
    std::string bytes;
    for (int byte = (bits.size + 7) / 8 - 1; byte >= 0; --byte) {
        bytes.push_back(static_cast<char>(
            static_cast<std::uint32_t>(bits.words[byte / 4].aval) >> (byte % 4 * 8) & 0xFF));
    }
    return bin2load::file_name_from(bytes, bits.unknown());
}

// The width in bits of a memory's elements; 0 if it is no memory.
int element_bits_of(vpiHandle memory)
{
    const int type = vpi_get(vpiType, memory);
    if (type != vpiMemory && type != vpiRegArray) {
        return 0;
    }
    vpiHandle words = vpi_iterate(vpiMemoryWord, memory);
    vpiHandle word = words != nullptr ? vpi_scan(words) : nullptr;
    if (word == nullptr) {
        return 0;
    }
    const int bits = vpi_get(vpiSize, word);
    vpi_free_object(words);  // the scan stopped before its end
    return bits;
}

// The load-file width of a number of bits, if it is one.
std::optional<WordWidth> word_width_of_bits(std::uint64_t bits)
{
    for (WordWidth width : bin2load::all_word_widths) {
        if (bin2load::width_in_bits(width) == bits) {
            return width;
        }
    }
    return std::nullopt;
}

// The elements of a memory, reached by their index as declared, as
// vectors of 32-bit parts.
class VpiMemory final : public bin2load::MemoryElements {
public:
    explicit VpiMemory(vpiHandle memory) : memory_(memory)
    {
        const auto bound = [&](int which) {
            s_vpi_value value{};
            value.format = vpiIntVal;
            vpi_get_value(vpi_handle(which, memory), &value);
            return value.value.integer;
        };
        lowest_ = std::min(bound(vpiLeftRange), bound(vpiRightRange));
        depth_ = static_cast<std::uint64_t>(vpi_get(vpiSize, memory));
        bytes_ = static_cast<unsigned>(element_bits_of(memory) / 8);
        parts_.resize(bin2load::parts_of_element(bytes_));
    }

    std::uint64_t depth() const { return depth_; }
    unsigned element_bytes() const { return bytes_; }

    void store(std::uint64_t index, std::size_t count, const unsigned char* values) override
    {
        s_vpi_value value{};
        // Up to 32 bits an element is one integer, which simulators take fastest.
        const bool as_integer = bytes_ <= 4;
        value.format = as_integer ? vpiIntVal : vpiVectorVal;
        value.value.vector = parts_.data();
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned char* bytes = values + k * bytes_;
            if (as_integer) {
                value.value.integer = static_cast<PLI_INT32>(bin2load::part_of(bytes, bytes_, 0));
            } else {
                bin2load::parts_from_bytes(bytes, bytes_, parts_.data());
            }
            vpiHandle element = element_at(index + k);
            vpi_put_value(element, &value, nullptr, vpiNoDelay);
            vpi_free_object(element);
        }
    }

    void store_bytes(std::uint64_t index, const unsigned char* values,
                     const unsigned char* given) override
    {
        vpiHandle element = element_at(index);
        s_vpi_value value{};
        value.format = vpiVectorVal;
        vpi_get_value(element, &value);
        std::copy(value.value.vector, value.value.vector + parts_.size(), parts_.begin());
        bin2load::put_given_bytes(values, given, bytes_, parts_.data());
        value.value.vector = parts_.data();
        vpi_put_value(element, &value, nullptr, vpiNoDelay);
        vpi_free_object(element);
    }

    void fetch(std::uint64_t index, std::size_t count, unsigned char* values,
               unsigned char* unknown) override
    {
        s_vpi_value value{};
        value.format = vpiVectorVal;
        for (std::size_t k = 0; k < count; ++k) {
            vpiHandle element = element_at(index + k);
            vpi_get_value(element, &value);
            bin2load::bytes_from_parts(value.value.vector, bytes_, values + k * bytes_,
                                       unknown + k * bytes_);
            vpi_free_object(element);
        }
    }

private:
    vpiHandle element_at(std::uint64_t index)
    {
        return vpi_handle_by_index(memory_, lowest_ + static_cast<PLI_INT32>(index));
    }

    vpiHandle memory_;
    PLI_INT32 lowest_ = 0;
    std::uint64_t depth_ = 0;
    unsigned bytes_ = 0;
    std::vector<s_vpi_vecval> parts_;
};

enum class TaskKind { Read, ReadPart, Write };

// A task: its name, how it is called, and the names of its arguments after
// the memory, in order. `counts` are the argument counts it takes.
struct Task {
    const char* name;
    TaskKind kind;
    const char* usage;
    std::vector<int> counts;
    std::vector<const char*> numbers;
};

const Task read_task = {
    "$load_file_read", TaskKind::Read, "takes (file_name, memory [, base])", {2, 3}, {"base"}};
const Task read_part_task = {"$load_file_read_part",
                             TaskKind::ReadPart,
                             "takes (file_name, memory, base [, lane, lanes])",
                             {3, 5},
                             {"base", "lane", "lanes"}};
const Task write_task = {"$load_file_write",
                         TaskKind::Write,
                         "takes (file_name, memory, first, last [, base [, width]])",
                         {4, 5, 6},
                         {"first", "last", "base", "width"}};

// Checks the arguments when the design is compiled: their count, that the
// first is a file name (a string or a reg), the second a memory of elements
// of whole bytes, and the others numbers; a file name given as a string,
// whole; and that a dump of a memory whose elements are of no load file's
// width says its width.
PLI_INT32 check_arguments(PLI_BYTE8* user_data)
{
    const Task& task = *reinterpret_cast<const Task*>(user_data);
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    const int count = static_cast<int>(arguments.size());
    if (std::find(task.counts.begin(), task.counts.end(), count) == task.counts.end()) {
        fail(call, task.usage);
        return 0;
    }
    const char* file_kind = kind_of(arguments[0]);
    if (file_kind != nullptr && std::strcmp(file_kind, "a string") != 0) {
        fail(call, std::string("the file name must be a string, not ") + file_kind);
        return 0;
    }
    if (vpi_get(vpiType, arguments[0]) == vpiConstant) {
        if (auto wrong = file_name_of(call, arguments[0]).error) {
            fail(call, *wrong);
            return 0;
        }
    }
    if (vpi_get(vpiType, arguments[1]) == vpiNetArray) {
        fail(call, "the second argument is an array of nets (wire), which take their values from "
                   "their drivers: nets cannot be loaded or dumped; declare the memory as reg or "
                   "logic");
        return 0;
    }
    const int bits = element_bits_of(arguments[1]);
    if (bits <= 0 || bits % 8 != 0) {
        fail(call, "the second argument must be a memory of elements a whole number of bytes "
                   "wide (8, 16, 24, ... bits)");
        return 0;
    }
    for (int k = 2; k < count; ++k) {
        const char* kind = kind_of(arguments[k]);
        if (kind != nullptr && std::strcmp(kind, "a number") != 0) {
            fail(call, std::string(task.numbers[k - 2]) + " must be a number, not " + kind);
            return 0;
        }
    }
    if (task.kind == TaskKind::Write && count < 6 && !word_width_of_bits(bits)) {
        fail(call, "a memory of " + std::to_string(bits) +
                       "-bit elements is dumped at a width of the load file's, given after base: "
                       "16, 32 or 64");
    }
    return 0;
}

// The call's file name and numbers, checked; false once it failed.
bool read_arguments(vpiHandle call, const std::vector<vpiHandle>& arguments, const Task& task,
                    std::string& path, std::vector<std::uint32_t>& numbers)
{
    const bin2load::FileName file_name = file_name_of(call, arguments[0]);
    std::vector<bin2load::NamedAddress> named;
    for (std::size_t k = 2; k < arguments.size(); ++k) {
        named.push_back({task.numbers[k - 2], address_of(arguments[k])});
    }
    if (auto wrong = bin2load::check_call(file_name, named)) {
        fail(call, *wrong);
        return false;
    }
    path = file_name.path;
    for (const bin2load::NamedAddress& address : named) {
        numbers.push_back(address.address.value);
    }
    return true;
}

PLI_INT32 call_task(PLI_BYTE8* user_data)
{
    const Task& task = *reinterpret_cast<const Task*>(user_data);
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    std::string path;
    std::vector<std::uint32_t> numbers;
    if (!read_arguments(call, arguments, task, path, numbers)) {
        return 0;
    }
    VpiMemory memory(arguments[1]);
    const auto number = [&](std::size_t k, std::uint32_t otherwise) {
        return k < numbers.size() ? numbers[k] : otherwise;
    };
    switch (task.kind) {
    case TaskKind::Read:
        tell(call, bin2load::load_memory(
                       path.c_str(),
                       MemoryShape{memory.element_bytes(), memory.depth(), number(0, 0)}, memory));
        break;
    case TaskKind::ReadPart:
        tell(call, bin2load::load_memory_part(path.c_str(),
                                              MemoryShape{memory.element_bytes(), memory.depth(),
                                                          number(0, 0), number(1, 0), number(2, 1)},
                                              memory));
        break;
    case TaskKind::Write: {
        const std::uint32_t bits = number(3, memory.element_bytes() * 8);
        const std::optional<WordWidth> width = word_width_of_bits(bits);
        if (!width) {
            fail(call, "width must be 16, 32 or 64, not " + std::to_string(bits));
            break;
        }
        tell(call,
             bin2load::dump_memory(
                 path.c_str(), MemoryShape{memory.element_bytes(), memory.depth(), number(2, 0)},
                 *width, numbers[0], numbers[1], memory));
        break;
    }
    }
    return 0;
}

void register_task(const Task& task)
{
    s_vpi_systf_data data{};
    data.type = vpiSysTask;
    data.tfname = const_cast<PLI_BYTE8*>(task.name);
    data.calltf = call_task;
    data.compiletf = check_arguments;
    data.user_data = const_cast<PLI_BYTE8*>(reinterpret_cast<const PLI_BYTE8*>(&task));
    vpi_register_systf(&data);
}

// $load_file_byte_order(order): the byte order of the Intel HEX and
// S-record files loaded after it, "little" or "big", checked when called.
PLI_INT32 check_byte_order(PLI_BYTE8* /*user_data*/)
{
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    const char* kind = arguments.size() == 1 ? kind_of(arguments[0]) : "none";
    if (kind != nullptr && std::strcmp(kind, "a string") != 0) {
        fail(call, "takes (order): \"little\" or \"big\", a string or a reg");
    }
    return 0;
}

PLI_INT32 set_byte_order(PLI_BYTE8* /*user_data*/)
{
    vpiHandle call = vpi_handle(vpiSysTfCall, nullptr);
    const std::vector<vpiHandle> arguments = arguments_of(call);
    // As a file name is given: a reg's padding is no part of it.
    const bin2load::FileName order = file_name_of(call, arguments[0]);
    if (auto wrong = bin2load::set_text_firmware_byte_order(order.path)) {
        fail(call, *wrong);
    }
    return 0;
}

void register_tasks()
{
    register_task(read_task);
    register_task(read_part_task);
    register_task(write_task);
    s_vpi_systf_data byte_order{};
    byte_order.type = vpiSysTask;
    byte_order.tfname = const_cast<PLI_BYTE8*>("$load_file_byte_order");
    byte_order.calltf = set_byte_order;
    byte_order.compiletf = check_byte_order;
    vpi_register_systf(&byte_order);
}

}  // namespace

// What a VPI simulator calls when it loads the module.
extern "C" {
void (*vlog_startup_routines[])() = {register_tasks, nullptr};
}
