// The foreign procedures of load_file_vhpi.vhd, called by GHDL through
// VHPIDIRECT: a memory of std_logic_vector elements of any whole number of
// bytes (the package's word types, or an instance of load_file_memory),
// read and written through the reading and writing core. GHDL hands an
// unconstrained array over as a pointer to its data and its bounds; a
// std_ulogic is one byte holding its position in 'U' 'X' '0' '1' 'Z' 'W'
// 'L' 'H' '-', the leftmost (most significant) bit of an element first.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/load_core.hpp"

namespace {

using bin2load::MemoryShape;
using bin2load::WordWidth;

// The bounds of a one-dimensional array whose index is an integer.
struct Bounds {
    std::int32_t left;
    std::int32_t right;
    std::uint8_t descending;
    std::uint32_t length;
};

// What GHDL passes for an unconstrained array.
struct UnconstrainedArray {
    void* data;
    const Bounds* bounds;
};

// std_ulogic's positions.
constexpr unsigned char logic_0 = 2;
constexpr unsigned char logic_1 = 3;
constexpr unsigned char weak_0 = 6;
constexpr unsigned char weak_1 = 7;

bool is_known(unsigned char logic)
{
    return logic == logic_0 || logic == logic_1 || logic == weak_0 || logic == weak_1;
}

bool is_one(unsigned char logic)
{
    return logic == logic_1 || logic == weak_1;
}

// The four std_ulogic bytes of each nibble, leftmost bit first.
constexpr std::array<std::array<unsigned char, 4>, 16> nibble_bits = [] {
    std::array<std::array<unsigned char, 4>, 16> bits{};
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        for (unsigned k = 0; k < 4; ++k) {
            bits[nibble][k] = (nibble >> (3 - k) & 1) != 0 ? logic_1 : logic_0;
        }
    }
    return bits;
}();

// The elements of a memory of std_logic_vector(bits - 1 downto 0), by their
// index from the lowest.
class VhpiMemory final : public bin2load::MemoryElements {
public:
    VhpiMemory(const UnconstrainedArray& memory, unsigned element_bytes)
        : bytes_(static_cast<unsigned char*>(memory.data)), element_bytes_(element_bytes),
          bits_(element_bytes * 8), length_(memory.bounds->length),
          descending_(memory.bounds->descending != 0)
    {
    }

    std::uint64_t depth() const { return length_; }
    unsigned element_bytes() const { return element_bytes_; }

    void store(std::uint64_t index, std::size_t count, const unsigned char* values) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            unsigned char* element = element_at(index + k);
            for (unsigned byte = 0; byte < element_bytes_; ++byte) {
                put_byte(element, byte, values[k * element_bytes_ + byte]);
            }
        }
    }

    void store_bytes(std::uint64_t index, const unsigned char* values,
                     const unsigned char* given) override
    {
        unsigned char* element = element_at(index);
        for (unsigned byte = 0; byte < element_bytes_; ++byte) {
            if (given[byte] != 0) {
                put_byte(element, byte, values[byte]);
            }
        }
    }

    void fetch(std::uint64_t index, std::size_t count, unsigned char* values,
               unsigned char* unknown) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned char* element = element_at(index + k);
            for (unsigned byte = 0; byte < element_bytes_; ++byte) {
                // The byte's bits, leftmost (most significant) first.
                const unsigned char* bits = element + (bits_ - 8 * (byte + 1));
                unsigned value = 0;
                unsigned unknown_bits = 0;
                for (unsigned bit = 0; bit < 8; ++bit) {
                    value = value << 1 | (is_one(bits[bit]) ? 1 : 0);
                    unknown_bits = unknown_bits << 1 | (is_known(bits[bit]) ? 0 : 1);
                }
                values[k * element_bytes_ + byte] = static_cast<unsigned char>(value);
                unknown[k * element_bytes_ + byte] = static_cast<unsigned char>(unknown_bits);
            }
        }
    }

private:
    // Byte `byte` of the element's value, 0 the least significant, as its
    // eight std_ulogic, leftmost first.
    void put_byte(unsigned char* element, unsigned byte, unsigned char value) const
    {
        unsigned char* bits = element + (bits_ - 8 * (byte + 1));
        std::memcpy(bits, nibble_bits[value >> 4].data(), 4);
        std::memcpy(bits + 4, nibble_bits[value & 0xF].data(), 4);
    }

    unsigned char* element_at(std::uint64_t index) const
    {
        const std::uint64_t position = descending_ ? length_ - 1 - index : index;
        return bytes_ + position * bits_;
    }

    unsigned char* bytes_;
    unsigned element_bytes_;
    unsigned bits_;
    std::uint64_t length_;
    bool descending_;
};

// A word address passed as an unsigned of any length, its leftmost bit the
// most significant: its x and z bits, and those above 32, kept.
bin2load::GivenAddress address_of(const UnconstrainedArray& number)
{
    const auto* bits = static_cast<const unsigned char*>(number.data);
    bin2load::GivenAddress address{0, false, false};
    const std::uint32_t length = number.bounds->length;
    for (std::uint32_t k = 0; k < length; ++k) {
        address.unknown = address.unknown || !is_known(bits[k]);
        if (length - k > 32) {
            address.wider = address.wider || is_one(bits[k]);
        } else {
            address.value = address.value << 1 | (is_one(bits[k]) ? 1 : 0);
        }
    }
    return address;
}

// The message of the last call, until the package takes it.
std::string last_message;

// Keeps `text`, prefixed with the call's name, for the package, and says
// how long it is.
void tell(const char* call, const std::string& text, std::int32_t* length)
{
    last_message = std::string(call) + ": " + text;
    *length = static_cast<std::int32_t>(last_message.size());
}

// Checks the file name and word addresses, telling the first wrong one;
// false then.
bool check_arguments(const char* call, const UnconstrainedArray& file_name,
                     const std::vector<bin2load::NamedAddress>& addresses, std::string& path,
                     std::int32_t* length)
{
    const bin2load::FileName name = bin2load::file_name_from(
        {static_cast<const char*>(file_name.data), file_name.bounds->length}, false);
    if (auto wrong = bin2load::check_call(name, addresses)) {
        tell(call, *wrong, length);
        return false;
    }
    path = name.path;
    return true;
}

// Tells the report's error or warning through `length` and `warned`.
void tell(const char* call, const bin2load::Report& report, std::int32_t* length,
          std::uint8_t* warned)
{
    if (report.error) {
        tell(call, *report.error, length);
    } else if (report.warning) {
        tell(call, *report.warning, length);
        *warned = 1;
    }
}

// A memory of elements of `bits` bits; for a part, one of `lanes` lanes.
void read(const UnconstrainedArray* file_name, const UnconstrainedArray* memory, std::int32_t bits,
          const UnconstrainedArray* base, const std::int32_t* lane, const std::int32_t* lanes,
          std::int32_t* length, std::uint8_t* warned)
{
    const char* call = lanes != nullptr ? "load_file_read_part" : "load_file_read";
    *length = 0;
    *warned = 0;
    std::string path;
    if (!check_arguments(call, *file_name, {{"base", address_of(*base)}}, path, length)) {
        return;
    }
    VhpiMemory elements(*memory, static_cast<unsigned>(bits) / 8);
    MemoryShape shape{elements.element_bytes(), elements.depth(), address_of(*base).value};
    if (lanes != nullptr) {
        shape.lane = static_cast<unsigned>(*lane);
        shape.lanes = static_cast<unsigned>(*lanes);
        tell(call, bin2load::load_memory_part(path.c_str(), shape, elements), length, warned);
    } else {
        tell(call, bin2load::load_memory(path.c_str(), shape, elements), length, warned);
    }
}

void write(const UnconstrainedArray* file_name, const UnconstrainedArray* memory, std::int32_t bits,
           const UnconstrainedArray* first, const UnconstrainedArray* last,
           const UnconstrainedArray* base, std::int32_t width_bits, std::int32_t* length,
           std::uint8_t* warned)
{
    constexpr const char* call = "load_file_write";
    *length = 0;
    *warned = 0;
    std::string path;
    if (!check_arguments(call, *file_name,
                         {{"first", address_of(*first)},
                          {"last", address_of(*last)},
                          {"base", address_of(*base)}},
                         path, length)) {
        return;
    }
    std::optional<WordWidth> width;
    for (WordWidth candidate : bin2load::all_word_widths) {
        if (static_cast<std::int32_t>(bin2load::width_in_bits(candidate)) == width_bits) {
            width = candidate;
        }
    }
    if (!width) {
        tell(call, "width must be 16, 32 or 64, not " + std::to_string(width_bits), length);
        return;
    }
    VhpiMemory elements(*memory, static_cast<unsigned>(bits) / 8);
    const MemoryShape shape{elements.element_bytes(), elements.depth(), address_of(*base).value};
    tell(call,
         bin2load::dump_memory(path.c_str(), shape, *width, address_of(*first).value,
                               address_of(*last).value, elements),
         length, warned);
}

}  // namespace

// A pair a width, as the package's memory types are one a width. Word
// addresses come as the unsigned the package was given. A call says in
// `length` how long its message is (0: none), a failure's or, with `warned`
// set, a warning's; the package then takes it with load_file_vhpi_message,
// into a string of that length.
extern "C" {

void load_file_vhpi_message(const UnconstrainedArray* text)
{
    std::memcpy(text->data, last_message.data(),
                std::min<std::size_t>(last_message.size(), text->bounds->length));
    last_message.clear();
}

void load_file_vhpi_read16(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                           const UnconstrainedArray* base, std::int32_t* length,
                           std::uint8_t* warned)
{
    read(file_name, memory, 16, base, nullptr, nullptr, length, warned);
}

void load_file_vhpi_write16(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                            const UnconstrainedArray* first, const UnconstrainedArray* last,
                            const UnconstrainedArray* base, std::int32_t* length,
                            std::uint8_t* warned)
{
    write(file_name, memory, 16, first, last, base, 16, length, warned);
}

void load_file_vhpi_read32(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                           const UnconstrainedArray* base, std::int32_t* length,
                           std::uint8_t* warned)
{
    read(file_name, memory, 32, base, nullptr, nullptr, length, warned);
}

void load_file_vhpi_write32(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                            const UnconstrainedArray* first, const UnconstrainedArray* last,
                            const UnconstrainedArray* base, std::int32_t* length,
                            std::uint8_t* warned)
{
    write(file_name, memory, 32, first, last, base, 32, length, warned);
}

void load_file_vhpi_read64(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                           const UnconstrainedArray* base, std::int32_t* length,
                           std::uint8_t* warned)
{
    read(file_name, memory, 64, base, nullptr, nullptr, length, warned);
}

void load_file_vhpi_write64(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                            const UnconstrainedArray* first, const UnconstrainedArray* last,
                            const UnconstrainedArray* base, std::int32_t* length,
                            std::uint8_t* warned)
{
    write(file_name, memory, 64, first, last, base, 64, length, warned);
}

// The procedures of the package load_file_memory, for elements of any
// whole number of bytes: `bits` is the package's WIDTH.
void load_file_vhpi_read(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                         std::int32_t bits, const UnconstrainedArray* base, std::int32_t* length,
                         std::uint8_t* warned)
{
    read(file_name, memory, bits, base, nullptr, nullptr, length, warned);
}

void load_file_vhpi_read_part(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                              std::int32_t bits, const UnconstrainedArray* base, std::int32_t lane,
                              std::int32_t lanes, std::int32_t* length, std::uint8_t* warned)
{
    read(file_name, memory, bits, base, &lane, &lanes, length, warned);
}

void load_file_vhpi_write(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                          std::int32_t bits, const UnconstrainedArray* first,
                          const UnconstrainedArray* last, const UnconstrainedArray* base,
                          std::int32_t width, std::int32_t* length, std::uint8_t* warned)
{
    write(file_name, memory, bits, first, last, base, width, length, warned);
}

// The byte order of the Intel HEX and S-record files loaded after it.
void load_file_vhpi_byte_order(const UnconstrainedArray* order, std::int32_t* length,
                               std::uint8_t* warned)
{
    *length = 0;
    *warned = 0;
    if (auto wrong = bin2load::set_text_firmware_byte_order(
            {static_cast<const char*>(order->data), order->bounds->length})) {
        tell("load_file_byte_order", *wrong, length);
    }
}
}
