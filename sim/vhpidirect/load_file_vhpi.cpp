// The foreign procedures of load_file_vhpi.vhd, called by GHDL through
// VHPIDIRECT: a memory of std_logic_vector words, read and written through
// the reading and writing core. GHDL hands an unconstrained array over as a
// pointer to its data and its bounds; a std_ulogic is one byte holding its
// position in 'U' 'X' '0' '1' 'Z' 'W' 'L' 'H' '-', the leftmost (most
// significant) bit of a word first.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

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

// The message buffer's length: message_text in load_file_vhpi.vhd.
constexpr std::size_t message_length = 1024;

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

// The words of a memory of std_logic_vector(width - 1 downto 0), by their
// index from the lowest.
class VhpiMemory final : public bin2load::MemoryWords {
public:
    VhpiMemory(const UnconstrainedArray& memory, WordWidth width)
        : bytes_(static_cast<unsigned char*>(memory.data)), bits_(bin2load::width_in_bits(width)),
          length_(memory.bounds->length), descending_(memory.bounds->descending != 0)
    {
    }

    std::uint64_t depth() const { return length_; }

    void store(std::uint64_t index, const std::uint64_t* values, std::size_t count) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            unsigned char* word = word_at(index + k);
            for (std::size_t nibble = 0; nibble < bits_ / 4; ++nibble) {
                const auto shift = static_cast<unsigned>(bits_ - 4 * (nibble + 1));
                std::memcpy(word + 4 * nibble, nibble_bits[values[k] >> shift & 0xF].data(), 4);
            }
        }
    }

    void fetch(std::uint64_t index, std::size_t count, std::uint64_t* values,
               std::uint64_t* unknown_bits) override
    {
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned char* word = word_at(index + k);
            std::uint64_t value = 0;
            std::uint64_t unknown = 0;
            for (unsigned bit = 0; bit < bits_; ++bit) {
                const unsigned char logic = word[bit];
                value = value << 1 | (logic == logic_1 || logic == weak_1 ? 1 : 0);
                unknown = unknown << 1 | (logic == logic_0 || logic == logic_1 || logic == weak_0 ||
                                                  logic == weak_1
                                              ? 0
                                              : 1);
            }
            values[k] = value;
            unknown_bits[k] = unknown;
        }
    }

private:
    unsigned char* word_at(std::uint64_t index) const
    {
        const std::uint64_t position = descending_ ? length_ - 1 - index : index;
        return bytes_ + position * bits_;
    }

    unsigned char* bytes_;
    unsigned bits_;
    std::uint64_t length_;
    bool descending_;
};

std::string text_of(const UnconstrainedArray& string)
{
    return {static_cast<const char*>(string.data), string.bounds->length};
}

// Copies `text` into the package's message buffer and says how long it is there.
void tell(const std::string& text, char* message, std::int32_t* length)
{
    const std::size_t shown = std::min(text.size(), message_length);
    std::memcpy(message, text.data(), shown);
    *length = static_cast<std::int32_t>(shown);
}

void read(const UnconstrainedArray* file_name, const UnconstrainedArray* memory, WordWidth width,
          std::int32_t base, char* message, std::int32_t* length)
{
    *length = 0;
    VhpiMemory words(*memory, width);
    const std::string path = text_of(*file_name);
    const MemoryShape shape{width, static_cast<std::uint32_t>(base), words.depth()};
    if (auto failure = bin2load::load_memory(path.c_str(), shape, words)) {
        tell(*failure, message, length);
    }
}

void write(const UnconstrainedArray* file_name, const UnconstrainedArray* memory, WordWidth width,
           std::int32_t first, std::int32_t last, std::int32_t base, char* message,
           std::int32_t* length, std::uint8_t* warned)
{
    *length = 0;
    *warned = 0;
    VhpiMemory words(*memory, width);
    const std::string path = text_of(*file_name);
    const MemoryShape shape{width, static_cast<std::uint32_t>(base), words.depth()};
    const bin2load::DumpReport report =
        bin2load::dump_memory(path.c_str(), shape, static_cast<std::uint32_t>(first),
                              static_cast<std::uint32_t>(last), words);
    if (report.error) {
        tell(*report.error, message, length);
    } else if (report.warning) {
        tell(*report.warning, message, length);
        *warned = 1;
    }
}

}  // namespace

// A pair a width, as the package's memory types are one a width. The
// package passes a word address as an integer of the same 32 bits, and gets
// back in `message` (message_length characters) the text of a failure or,
// with `warned` set, of a warning; `length` 0 when there is none.
extern "C" {

void load_file_vhpi_read16(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                           std::int32_t base, char* message, std::int32_t* length)
{
    read(file_name, memory, WordWidth::Bits16, base, message, length);
}

void load_file_vhpi_write16(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                            std::int32_t first, std::int32_t last, std::int32_t base, char* message,
                            std::int32_t* length, std::uint8_t* warned)
{
    write(file_name, memory, WordWidth::Bits16, first, last, base, message, length, warned);
}

void load_file_vhpi_read32(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                           std::int32_t base, char* message, std::int32_t* length)
{
    read(file_name, memory, WordWidth::Bits32, base, message, length);
}

void load_file_vhpi_write32(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                            std::int32_t first, std::int32_t last, std::int32_t base, char* message,
                            std::int32_t* length, std::uint8_t* warned)
{
    write(file_name, memory, WordWidth::Bits32, first, last, base, message, length, warned);
}

void load_file_vhpi_read64(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                           std::int32_t base, char* message, std::int32_t* length)
{
    read(file_name, memory, WordWidth::Bits64, base, message, length);
}

void load_file_vhpi_write64(const UnconstrainedArray* file_name, const UnconstrainedArray* memory,
                            std::int32_t first, std::int32_t last, std::int32_t base, char* message,
                            std::int32_t* length, std::uint8_t* warned)
{
    write(file_name, memory, WordWidth::Bits64, first, last, base, message, length, warned);
}
}
