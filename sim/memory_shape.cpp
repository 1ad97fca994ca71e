/*
 * Maps the byte addresses of a load file or of firmware onto a memory's elements and hands the
 * bytes to the adapter. An ElementMap fixes the memory's first byte address and its byte order
 * when it is built. put splits a run of bytes: whole elements go over in bulk through store, and
 * partly covered elements go through store_bytes with a mask of the bytes given. element_of and
 * value_byte_of locate a single byte in a one-lane memory.
 */
#include "sim/memory_shape.hpp"

#include <algorithm>
#include <vector>

namespace bin2load {

namespace {

// Whole elements handed to the adapter at once, at most, in bytes.
constexpr std::size_t bytes_at_once = std::size_t{64} * 1024;

}  // namespace

// A word address becomes a byte address by scaling the base by the file's word size. Only 64-bit
// files put the most significant byte first.
ElementMap::ElementMap(const MemoryShape& shape, WordWidth file_width)
    : shape_(shape), first_byte_(std::uint64_t{shape.base} * word_size(file_width)),
      first_byte_most_significant_(file_width == WordWidth::Bits64)
{
}

// Firmware addresses are already byte addresses, so the base is used as it is.
ElementMap::ElementMap(const MemoryShape& shape, bool big_endian_firmware)
    : shape_(shape), first_byte_(shape.base), first_byte_most_significant_(big_endian_firmware)
{
}

std::uint64_t ElementMap::end_byte() const
{
    const std::uint64_t stride = std::uint64_t{shape_.lanes} * shape_.element_bytes;
    // The memory ends after this lane's element in the last stride, not after the whole stride.
    // For example, 2 lanes of 4-byte elements, depth 3, lane 1 and first byte 0 give 16 + 8 = 24.
    // Depth must be at least 1.
    return first_byte_ + (shape_.depth - 1) * stride +
           (std::uint64_t{shape_.lane} + 1) * shape_.element_bytes;
}

std::uint64_t ElementMap::element_of(std::uint64_t address) const
{
    return (address - first_byte_) / shape_.element_bytes;
}

unsigned ElementMap::value_byte_of(std::uint64_t address) const
{
    const auto at = static_cast<unsigned>((address - first_byte_) % shape_.element_bytes);
    // In a 64-bit file, byte 0 of an 8-byte element is value byte 7.
    return first_byte_most_significant_ ? shape_.element_bytes - 1 - at : at;
}

std::uint64_t ElementMap::put(std::uint64_t address, const unsigned char* bytes, std::size_t count,
                              MemoryElements& elements) const
{
    const unsigned size = shape_.element_bytes;
    const std::uint64_t stride = std::uint64_t{shape_.lanes} * size;
    const std::uint64_t end = address + count;
    // The whole run lies before the memory.
    if (end <= first_byte_) {
        return 0;
    }
    // The first element whose bytes end past `address`.
    const std::uint64_t lane_start = first_byte_ + std::uint64_t{shape_.lane} * size;
    // For 2 lanes of 4-byte elements with lane_start 4 and address 9: 5 / 8 = 0, and 5 % 8 = 5 is
    // at least 4, so the element is 1, at byte 12.
    std::uint64_t element =
        address <= lane_start
            ? 0
            : (address - lane_start) / stride + ((address - lane_start) % stride >= size ? 1 : 0);
    // One lane whose elements take their bytes in file order: the whole
    // elements are the bytes as they are, handed over without a copy.
    if (shape_.lanes == 1 && !first_byte_most_significant_) {
        const std::uint64_t from = first_byte_ + element * size;
        // Rounds up to the first element that starts at or after `address`.
        const std::uint64_t whole_from = from >= address ? from : from + size;
        const std::uint64_t whole_end = std::min(end, first_byte_ + shape_.depth * size);
        // This path is taken only if at least one whole element fits. The recursive calls for the
        // partial edges therefore fall through to the slower loop.
        if (whole_end > whole_from && (whole_end - whole_from) / size > 0) {
            std::uint64_t landed = 0;
            if (whole_from > address) {
                landed +=
                    put(address, bytes, static_cast<std::size_t>(whole_from - address), elements);
            }
            const std::uint64_t count = (whole_end - whole_from) / size;
            elements.store((whole_from - first_byte_) / size, static_cast<std::size_t>(count),
                           bytes + (whole_from - address));
            landed += count * size;
            const std::uint64_t rest = whole_from + count * size;
            if (rest < end) {
                landed += put(rest, bytes + (rest - address), static_cast<std::size_t>(end - rest),
                              elements);
            }
            return landed;
        }
    }
    // Whole elements in a row, gathered in their value's order.
    std::vector<unsigned char> whole;
    std::uint64_t whole_from = 0;
    const auto hand_over = [&] {
        if (!whole.empty()) {
            elements.store(whole_from, whole.size() / size, whole.data());
            whole.clear();
        }
    };
    // `values` is not cleared between elements, because store_bytes uses only the bytes that
    // `given` marks.
    std::vector<unsigned char> values(size);
    std::vector<unsigned char> given(size);
    std::uint64_t landed = 0;
    for (; element < shape_.depth; ++element) {
        const std::uint64_t from = lane_start + element * stride;
        if (from >= end) {
            break;
        }
        const std::uint64_t first = std::max(from, address);
        const std::uint64_t last = std::min(from + size, end);  // past the last byte
        if (first >= last) {
            continue;
        }
        landed += last - first;
        const bool is_whole = first == from && last == from + size;
        if (is_whole) {
            if (whole.empty()) {
                whole_from = element;
            }
            const unsigned char* source = bytes + (from - address);
            // Bytes are reversed so that every element reaches the adapter least significant
            // first.
            if (first_byte_most_significant_) {
                whole.insert(whole.end(), std::make_reverse_iterator(source + size),
                             std::make_reverse_iterator(source));
            } else {
                whole.insert(whole.end(), source, source + size);
            }
            // Caps the buffer handed over at once near bytes_at_once.
            if (whole.size() >= bytes_at_once) {
                hand_over();
            }
            continue;
        }
        // A partial element ends the run, so the gathered whole elements are stored first and
        // stores stay in address order.
        hand_over();
        std::fill(given.begin(), given.end(), 0);
        for (std::uint64_t at = first; at < last; ++at) {
            const auto in_element = static_cast<unsigned>(at - from);
            const unsigned value_byte =
                first_byte_most_significant_ ? size - 1 - in_element : in_element;
            values[value_byte] = bytes[at - address];
            given[value_byte] = 1;
        }
        elements.store_bytes(element, values.data(), given.data());
    }
    // Stores the last gathered run.
    hand_over();
    return landed;
}

}  // namespace bin2load
